#include "player/core/c4_rate_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace player::core {
namespace {

TEST(C4RateTable, FollowsItsFormula) {
  EXPECT_EQ(c4RateTable[128], 8363);
  EXPECT_EQ(c4RateTable[0], 7894);
  EXPECT_EQ(c4RateTable[255], 8856);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(c4RateTable[i], std::lround(8363.0 * std::exp2((i - 128) / 1536.0))) << i;
  // MOD finetunes -8..7 step by 16 entries: finetune +1 is 1/8 semitone up.
  EXPECT_EQ(c4RateTable[(1 + 8) * 16], std::lround(8363.0 * std::exp2(1.0 / 96)));
}

}  // namespace
}  // namespace player::core
