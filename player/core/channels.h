#pragma once
// How many channels a song plays: at most one for each of the card's 32 voices.
#include <cstdint>

namespace player::core {

inline constexpr uint16_t kMaxChannels = 32;

// The channels the sequencer works on for a song that uses `channelsUsed` of them.
constexpr unsigned PlayedChannels(uint16_t channelsUsed) {
  return channelsUsed < kMaxChannels ? channelsUsed : kMaxChannels;
}

}  // namespace player::core
