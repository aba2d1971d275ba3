#pragma once
// The packed row format of the pattern block. A row is its events in ascending channel
// order and a 0x00 terminator; an event is a flag byte (bits 0-4 channel, bit 5 note and
// instrument follow, bit 6 an effect byte follows, bit 7 a volume byte follows), then those
// bytes. The effect byte has bit 7 set when a parameter byte follows it.
#include <cstdint>

#include "player/player.h"

namespace player::load {

inline constexpr uint32_t kMaxPackedRow = 32 * 6 + 1;

// Appends the row buffer as one row at the pattern write reference, resets every slot to
// the empty event, and updates channelsUsed and patternBytes. Returns the bytes written.
uint32_t PackRow(Player& p);

}  // namespace player::load
