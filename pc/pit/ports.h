#pragma once
// The 8253 interval timer as programs reach it: channel 0's data port, the mode port, and the
// control word that loads channel 0 as a rate generator for the timer interrupt.
#include <cstdint>

namespace pc::pit {

inline constexpr uint16_t kChannel0Data = 0x40;
inline constexpr uint16_t kModeControl = 0x43;

// Channel 0, low byte then high byte, mode 3 (square wave), binary count.
inline constexpr uint8_t kChannel0SquareWave = 0x36;

}  // namespace pc::pit
