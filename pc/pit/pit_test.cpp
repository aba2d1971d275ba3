#include "pc/pit/pit.h"

#include <gtest/gtest.h>

#include "pc/machine/machine.h"
#include "tests/support/counting_handler.h"

namespace pc {
namespace {

using test::CountingHandler;

TEST(Pit, RateFollowsTheDivisor) {
  Machine m;
  CountingHandler h(m.bus);
  m.cpu.SetVector(8, &h);
  m.bus.Out8(0x43, 0x36);
  m.bus.Out8(0x40, 0xA9);
  m.bus.Out8(0x40, 0x04);  // 1193: about 1000.15 per second
  m.RunUntil(kNanosPerSecond);
  EXPECT_EQ(h.count, 1000);
  m.RunUntil(20 * kNanosPerSecond);
  EXPECT_EQ(h.count, 20003);  // 20 * 1193182 / 1193 = 20003.05
}

TEST(Pit, BiosCountsEighteenPointTwoTicksASecond) {
  Machine m;  // power-on divisor 65536
  m.RunUntil(10 * kNanosPerSecond);
  EXPECT_EQ(m.memory.Read32(kBiosTickCount), 182u);  // 10 * 1193182 / 65536 = 182.07
  EXPECT_EQ(m.bus.In8(0x20), 0);                     // every tick acknowledged
}

}  // namespace
}  // namespace pc
