#pragma once
// The interrupt-to-tick step of a tempo, which playback start and the tempo effect set.
#include <cstdint>

namespace player::core {

// The TickClock step for `tempo` by the song's tempo rule (`tempoRateMode` 1: tempo * 2 / 5
// ticks a second, else tempo * 64 / 159) at `interruptRate` interrupts a second:
// floor(T * 2^32 / rate) by two 16-bit long divisions. 0 while no interrupt source is chosen.
uint32_t ComputeTickStep(uint8_t tempo, uint8_t tempoRateMode, uint16_t interruptRate);

}  // namespace player::core
