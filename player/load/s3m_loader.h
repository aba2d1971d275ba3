#pragma once
// The S3M (Scream Tracker 3) loader.
#include "player/load/format_preset.h"
#include "player/load/loader_registry.h"

namespace player {
struct Player;
}

namespace player::load {

// "SCRM" at 0x2C; more orders, instruments or patterns than the song model holds are unusable.
ProbeResult ProbeS3m(const HeaderBuffer& header, uint32_t held);
// Reads the open module, whose first bytes are in the header buffer, into the song model,
// the two song blocks and sound memory; leaves its outcome in the load's error word.
void LoadS3m(Player& p, const FormatPreset& preset);

}  // namespace player::load
