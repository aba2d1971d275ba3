#include "player/fx/waveforms.h"

#include "player/core/arithmetic.h"

namespace player::fx {

namespace {

using core::kPi;
using core::RoundToInt16;
using core::Sine;

// The noise table opens with these values; the rest comes from a fixed linear congruential
// sequence chosen so that the whole table has the same spread (203 distinct values).
constexpr std::array<int16_t, 16> kRandomStart = {-256, -240, 184,  -153, -117, 87,  -93,  -174,
                                                  -66,  -39,  -215, -13,  -220, 174, -226, -106};
constexpr uint32_t kRandomSeed = 23;

constexpr WaveformTables MakeWaveforms() {
  WaveformTables w{};
  uint32_t state = kRandomSeed;
  for (int i = 0; i < 256; ++i) {
    const double angle = 2 * kPi * i / 256;
    w.sine[i] = RoundToInt16(256 * Sine(angle > kPi ? angle - 2 * kPi : angle));
    w.rampDown[i] = static_cast<int16_t>(256 - 2 * i);
    w.square[i] = static_cast<int16_t>(i < 128 ? 256 : -256);
    w.rampUp[i] = static_cast<int16_t>(2 * i - 256);
    if (i < 16) {
      w.random[i] = kRandomStart[i];
    } else {
      state = (state * 1103515245u + 12345u) & 0x7FFFFFFFu;
      w.random[i] = static_cast<int16_t>(static_cast<int>((state >> 16) & 511) - 256);
    }
  }
  return w;
}

constexpr WaveformTables kTables = MakeWaveforms();
static_assert(kTables.sine[0] == 0 && kTables.sine[1] == 6 && kTables.sine[2] == 13 &&
              kTables.sine[64] == 256 && kTables.sine[128] == 0 && kTables.sine[192] == -256);
static_assert(kTables.rampDown[255] == -254 && kTables.rampUp[255] == 254);

}  // namespace

const WaveformTables kWaveforms = kTables;

const int16_t* EffectWaveform(uint8_t selector) {
  switch (selector) {
    case 0:
      return kWaveforms.sine.data();
    case 1:
      return kWaveforms.rampDown.data();
    case 2:
      return kWaveforms.square.data();
    case 3:
      return kWaveforms.random.data();
    default:
      return nullptr;
  }
}

const int16_t* AutoVibratoWaveform(uint8_t type) {
  switch (type) {
    case 1:
      return kWaveforms.square.data();
    case 2:
      return kWaveforms.rampUp.data();
    case 3:
      return kWaveforms.rampDown.data();
    default:  // 0, and the undefined types above 3, which sound as the sine
      return kWaveforms.sine.data();
  }
}

}  // namespace player::fx
