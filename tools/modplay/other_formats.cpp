#include "tools/modplay/other_formats.h"

#include <algorithm>
#include <string>

namespace modplay {

namespace {

struct Signature {
  size_t at;
  std::string_view bytes;
  std::string_view what;
};

// Signatures as the formats' own descriptions give them, longest first where two share a
// start.
constexpr Signature kSignatures[] = {
    {0, "IMPM", "an Impulse Tracker module"},
    {0, "MTM", "a MultiTracker module"},
    {0, "MAS_UTrack_V00", "an UltraTracker module"},
    {0, "MMD0", "an OctaMED module"},
    {0, "MMD1", "an OctaMED module"},
    {0, "MMD2", "an OctaMED module"},
    {0, "MMD3", "an OctaMED module"},
    {0, "OKTASONG", "an Oktalyzer module"},
    {0, "FAR\xFE", "a Farandole Composer module"},
    {44, "PTMF", "a PolyTracker module"},
    {20, "!Scream!", "a Scream Tracker 2 module"},
    {20, "BMOD2STM", "a Scream Tracker 2 module"},
    {0, "ASYLUM Music Format", "an Asylum module"},
    {0, "DBM0", "a DigiBooster Pro module"},
    {0, "DIGI Booster module", "a DigiBooster module"},
    {0, "MO3", "an MO3 module (a compressed module)"},
    {0, "DSMF", "a DSIK module"},
    {8, "DSMF", "a DSIK module"},
    {0, "PSM ", "a Protracker Studio module"},
    {0, "PSM\xFE", "a Protracker Studio module"},
    {0, "DMDL", "a Digitrakker module"},
    {60, "IM10", "an Imago Orpheus module"},
    {0, "GDM\xFE", "a General DigiMusic module"},
    {0, "\x9E\x2A\x83\xC1", "an Unreal music package"},
    {0, "MT20", "a MadTracker 2 module"},
    {0, "SymM", "a Symphonie module"},
    {0, "THX", "an AHX module"},
    {0, "HVL", "a HivelyTracker module"},
    {0, "ziRCONia", "an MMCMP-packed module"},
    {0, "MThd", "a MIDI file"},
};

// MOD signatures at byte 1080 that other trackers wrote, for channel counts or layouts the
// player does not read.
constexpr std::string_view kOtherModTags[] = {"FLT8", "EXO4", "EXO8", "CD81", "CD61",
                                              "OKTA", "TDZ1", "TDZ2", "TDZ3", "FA04",
                                              "FA06", "FA08", "M&K!", "N.T."};

bool At(std::span<const uint8_t> s, size_t at, std::string_view bytes) {
  return s.size() >= at + bytes.size() &&
         std::equal(bytes.begin(), bytes.end(), s.begin() + static_cast<ptrdiff_t>(at),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

}  // namespace

std::optional<std::string_view> OtherFormat(std::span<const uint8_t> s) {
  for (const Signature& g : kSignatures)
    if (At(s, g.at, g.bytes)) return g.what;
  // Composer 669 ("if", or "JN" for the extended form) has a short signature: its sample and
  // pattern counts must fit too.
  if ((At(s, 0, "if") || At(s, 0, "JN")) && s.size() > 0x70 && s[0x6E] <= 64 && s[0x6F] <= 128)
    return "a Composer 669 module";
  if (At(s, 0, "AMF") && s.size() > 3 && s[3] >= 10 && s[3] <= 14) return "a DSMI module";
  for (const std::string_view tag : kOtherModTags)
    if (At(s, 1080, tag)) return "a MOD of a kind the player does not read";
  if (At(s, 0, "RIFF") && At(s, 8, "WAVE")) return "a WAV sound file";
  return std::nullopt;
}

}  // namespace modplay
