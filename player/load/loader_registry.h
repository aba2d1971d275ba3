#pragma once
// The one list of format loaders. The front end asks each entry's probe, in the list's order,
// whether the header holds its signature, and runs the loader of the first that does.
// Adding a format is one line in loader_registry.cpp.
#include <array>
#include <cstdint>
#include <span>

#include "player/load/song_model.h"
namespace player {
struct Player;
}

namespace player::load {

using HeaderBuffer = std::array<uint8_t, kHeaderBufferSize>;

enum class Probe : uint8_t {
  kNoMatch,   // not this format; ask the next entry
  kMatch,     // this format: run its loader
  kUnusable,  // this format's signature, with values the player cannot play (error 4)
};

struct ProbeResult {
  Probe probe = Probe::kNoMatch;
  uint16_t channelCount = 0;  // set by a signature that carries it (MOD)
  // The header bytes the loader takes from the buffer: a file that ends before them is cut.
  uint32_t headerNeeded = kHeaderBufferSize;
  const char* problem = "";  // what makes an unusable file unusable
};

struct LoaderEntry {
  Format format;
  const char* name;
  // `complete` is false when the file held fewer header bytes than the buffer's size.
  ProbeResult (*probe)(const HeaderBuffer& header, bool complete);
  // Works on the open file and the header buffer; leaves its outcome in the error word.
  void (*load)(Player& p);
};

// The formats the player reads, in the order of recognition: MOD, S3M, XM.
std::span<const LoaderEntry> RegisteredLoaders();

// The signatures, for the entries' probes.
// MOD: bytes 1080..1083 "M.K.", "M!K!", "FLT4" (4 channels), "OCTA" (8), "dCHN" (d), "ddCH"
// (dd); a count that is not in digits, 0 or above 32 is unusable.
ProbeResult ProbeModSignature(const HeaderBuffer& header, bool complete);
// S3M: "SCRM" at 0x2C. The loader reads its header from the file itself.
ProbeResult ProbeS3mSignature(const HeaderBuffer& header, bool complete);
// XM: "Extended Module:" at 0; the loader needs the module header (its size field says how
// long it is), the order table at least.
ProbeResult ProbeXmSignature(const HeaderBuffer& header, bool complete);

}  // namespace player::load
