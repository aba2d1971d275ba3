#include "player/fx/waveforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace player::fx {
namespace {

TEST(Waveforms, FollowTheirFormulas) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(kWaveforms.sine[i], std::lround(256 * std::sin(2 * M_PI * i / 256))) << i;
    EXPECT_EQ(kWaveforms.rampDown[i], 256 - 2 * i) << i;
    EXPECT_EQ(kWaveforms.square[i], i < 128 ? 256 : -256) << i;
    EXPECT_EQ(kWaveforms.rampUp[i], 2 * i - 256) << i;
  }
}

TEST(Waveforms, RandomTableHasTheListedOpeningAndSpread) {
  const int16_t start[16] = {-256, -240, 184,  -153, -117, 87,  -93,  -174,
                             -66,  -39,  -215, -13,  -220, 174, -226, -106};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kWaveforms.random[i], start[i]) << i;
  std::set<int16_t> distinct;
  for (int16_t v : kWaveforms.random) {
    EXPECT_GE(v, -256);
    EXPECT_LE(v, 255);
    distinct.insert(v);
  }
  EXPECT_EQ(distinct.size(), 203u);
}

TEST(Waveforms, SelectorsNumberTheTablesTwoWays) {
  EXPECT_EQ(EffectWaveform(0), kWaveforms.sine.data());
  EXPECT_EQ(EffectWaveform(1), kWaveforms.rampDown.data());
  EXPECT_EQ(EffectWaveform(2), kWaveforms.square.data());
  EXPECT_EQ(EffectWaveform(3), kWaveforms.random.data());
  for (uint8_t s = 4; s < 16; ++s) EXPECT_EQ(EffectWaveform(s), nullptr) << int{s};
  EXPECT_EQ(AutoVibratoWaveform(0), kWaveforms.sine.data());
  EXPECT_EQ(AutoVibratoWaveform(1), kWaveforms.square.data());
  EXPECT_EQ(AutoVibratoWaveform(2), kWaveforms.rampUp.data());
  EXPECT_EQ(AutoVibratoWaveform(3), kWaveforms.rampDown.data());
  EXPECT_EQ(AutoVibratoWaveform(7), kWaveforms.sine.data());
}

}  // namespace
}  // namespace player::fx
