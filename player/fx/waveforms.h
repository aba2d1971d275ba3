#pragma once
// The five modulation waveforms: 256 signed values of amplitude 256, one cycle per 256
// positions.
#include <array>
#include <cstdint>

namespace player::fx {

using WaveformTable = std::array<int16_t, 256>;

struct WaveformTables {
  WaveformTable sine, rampDown, square, random, rampUp;
};
extern const WaveformTables kWaveforms;

// Selectors of the vibrato and tremolo waveform effects: 0 sine, 1 ramp down, 2 square,
// 3 random. Returns nullptr for selectors without a table (they are ignored).
const int16_t* EffectWaveform(uint8_t selector);
// Auto-vibrato types: 0 sine, 1 square, 2 ramp up, 3 ramp down; undefined types play the sine.
const int16_t* AutoVibratoWaveform(uint8_t type);

}  // namespace player::fx
