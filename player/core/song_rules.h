#pragma once
// How a loaded song is played: the rules its format sets, which the sequencer and the effects
// ask. Part of the song model.
#include <cstdint>

namespace player::core {

struct SongRules {
  uint8_t linearFrequencies = 0;
  uint8_t panningEnabled = 1;
  uint8_t fastVolumeSlides = 0;
  uint8_t portaKeepsSample = 0;
  uint8_t tempoRateMode = 0;
  uint8_t offsetPastEndStops = 1;
};

}  // namespace player::core
