#pragma once
// The MOD (Amiga ProTracker and its relatives, 31 samples) loader.
#include <array>
#include <cstdint>

#include "player/load/format_preset.h"
#include "player/load/loader_registry.h"

namespace player {
struct Player;
}

namespace player::load {

// The note of each Amiga period up to 906: the note whose standard period is the largest one
// not above it; periods below 56 give 0x70. Longer periods are halved before the lookup.
inline constexpr uint16_t kPeriodNoteTableSize = 907;
extern const std::array<uint8_t, kPeriodNoteTableSize> periodNoteTable;

// The note code of a cell's period (0 gives no note).
uint8_t ModPeriodNote(uint16_t period);

// The signature at bytes 1080..1083: "M.K.", "M!K!", "FLT4" (4 channels), "OCTA" (8), "dCHN"
// (d), "ddCH" (dd); a count that is not in digits, 0 or above 32 is unusable.
ProbeResult ProbeMod(const HeaderBuffer& header, uint32_t held);
// Reads the open module, whose first 1084 bytes are in the header buffer, with the channel
// count the front end found in its signature (in channelCount), into the song model, the two
// song blocks and sound memory; leaves its outcome in the load's error word.
void LoadMod(Player& p, const FormatPreset& preset);

}  // namespace player::load
