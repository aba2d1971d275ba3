#include "player/core/tick_clock.h"

#include <gtest/gtest.h>

namespace player::core {
namespace {

TEST(ComputeTickStep, TicksPerSecondByTheSongsRuleThenTheFraction) {
  struct Case {
    uint8_t tempo;
    uint8_t tempoRateMode;
    uint16_t rate;
    uint32_t step;
  };
  for (Case c : {Case{125, 0, 1250, 171798691},
                 {125, 1, 1250, 0x0A3D70A3},
                 {125, 0, 1000, 0x0CCCCCCC},
                 {150, 0, 1000, 257698037},
                 {150, 1, 1000, 257698037},
                 {255, 0, 1250, 350469331},
                 {255, 1, 1000, 438086664},
                 {0, 0, 1250, 0},
                 {2, 0, 1000, 0},
                 {3, 1, 1250, 3435973}}) {
    EXPECT_EQ(ComputeTickStep(c.tempo, c.tempoRateMode, c.rate), c.step)
        << int(c.tempo) << " " << c.rate;
  }
}

TEST(ComputeTickStep, MatchesTheExactQuotient) {
  for (uint16_t rate : {1000, 1250})
    for (int tempo = 0; tempo < 256; ++tempo) {
      const uint64_t t = tempo * 64u / 159u;
      EXPECT_EQ(ComputeTickStep(static_cast<uint8_t>(tempo), 0, rate), (t << 32) / rate) << tempo;
    }
}

}  // namespace
}  // namespace player::core
