#pragma once
// The XM (FastTracker 2 Extended Module) loader.
#include "player/load/format_preset.h"
#include "player/load/loader_registry.h"

namespace player {
struct Player;
}

namespace player::load {

// "Extended Module:" at 0. The loader needs the module header (its size field says how long
// it is), the order table at least; within those, a version older than 1.04 (error 5) and more
// channels, patterns, instruments or orders than the song model holds are unusable.
ProbeResult ProbeXm(const HeaderBuffer& header, uint32_t held);
// Reads the open module, whose first bytes are in the header buffer, into the song model,
// the two song blocks and sound memory; leaves its outcome in the load's error word.
void LoadXm(Player& p, const FormatPreset& preset);

}  // namespace player::load
