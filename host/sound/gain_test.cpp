#include "host/sound/gain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pc/machine/machine.h"

namespace host {
namespace {

TEST(Gain, DecibelsAsTheMachinesOutputFactor) {
  struct Case {
    const char* text;
    std::optional<int32_t> factor;
  };
  for (const Case& c :
       {Case{"0", pc::kUnityOutputGain}, Case{"6", 130762}, Case{"+6", 130762}, Case{"-6", 32846},
        Case{"12.5", 276363}, Case{"40", 6553600}, Case{"-40", 655}, Case{"40.1", std::nullopt},
        Case{"", std::nullopt}, Case{"+", std::nullopt}, Case{"6dB", std::nullopt},
        Case{"1e1", std::nullopt}, Case{"nan", std::nullopt}, Case{"--6", std::nullopt}}) {
    EXPECT_EQ(GainFromText(c.text), c.factor) << c.text;
  }
  EXPECT_NEAR(GainDecibels(GainFactor(13.5)), 13.5, 1e-4);
}

TEST(Gain, NormalizingPutsTheLoudestSampleAtMinusOneDbfs) {
  for (const uint32_t peak : {1000u, 12345u, 29204u, 32767u, 70000u}) {
    const int32_t factor = NormalizingGain(peak);
    // As the machine scales it, rounded.
    const int64_t after = (int64_t{peak} * factor + pc::kUnityOutputGain / 2) >> 16;
    EXPECT_LE(PeakDecibels(static_cast<uint32_t>(after)), kNormalizedPeakDb + 1e-3) << peak;
    EXPECT_GT(PeakDecibels(static_cast<uint32_t>(after)), kNormalizedPeakDb - 0.01) << peak;
  }
  EXPECT_EQ(NormalizingGain(0), pc::kUnityOutputGain);
  EXPECT_EQ(NormalizingGain(1), GainFactor(kMostGainDb));
  EXPECT_EQ(NormalizedText(7336, NormalizingGain(7336)),
            "the loudest sample, at -13.0 dBFS, is raised 12.0 dB to -1.0 dBFS");
  EXPECT_EQ(NormalizedText(40000, NormalizingGain(40000)),
            "the loudest sample, at 1.7 dBFS, is lowered 2.7 dB to -1.0 dBFS");
  EXPECT_EQ(NormalizedText(0, pc::kUnityOutputGain), "the sound is silent: nothing to normalize");
  EXPECT_EQ(ClippedText(0, 1000, 40000), "");
  EXPECT_EQ(ClippedText(3, 1000, 40000),
            "the gain clipped 3 samples (0.3%; the loudest would be at +1.7 dBFS); --normalize "
            "finds the gain that does not");
}

}  // namespace
}  // namespace host
