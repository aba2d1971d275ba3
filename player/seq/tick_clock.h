#pragma once
#include <cstdint>

#include "player/player.h"

namespace player::seq {

// Sets the TickClock step for `tempo` from the song's tempo rule and the interrupt rate:
// ticks per second T, then step = floor(T * 2^32 / rate) by two 16-bit long divisions.
void ComputeTickStep(Player& player, uint8_t tempo);

}  // namespace player::seq
