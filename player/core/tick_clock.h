#pragma once
// The interrupt-to-tick step of the song's tempo, which playback start and the tempo effect set.
#include <cstdint>

namespace player {
struct Player;
}

namespace player::core {

// Sets the TickClock step for `tempo` from the song's tempo rule and the interrupt rate:
// ticks per second T, then step = floor(T * 2^32 / rate) by two 16-bit long divisions.
void ComputeTickStep(Player& player, uint8_t tempo);

}  // namespace player::core
