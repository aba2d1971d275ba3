#pragma once
// What a format decides of how its songs play before a file's header has its say: the song's
// play rules, the sequencer's period limits and the song's starting values. Each format holds
// one constexpr preset (in its *_format.h), carried by its entry in the loader registry; its
// loader starts the song from it, then sets only what the header overrides.
#include <cstdint>

#include "player/core/period_limits.h"
#include "player/core/song_rules.h"

namespace player {
struct Player;
}

namespace player::load {

struct FormatPreset {
  core::SongRules rules;
  uint32_t periodMin = core::kPeriodMin, periodMax = core::kPeriodMax;
  uint8_t initialGlobalVolume = 64;
  uint8_t initialSpeed = 6, initialTempo = 125;
};

// A new song for a load: the format's preset in the song model and the sequencer's period
// limits, the channels' pans the default pattern, sound memory and the instrument block empty.
void NewSong(Player& p, const FormatPreset& preset);

}  // namespace player::load
