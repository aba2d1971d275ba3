#include "pc/cpu/cpu.h"

#include <gtest/gtest.h>

#include "pc/machine/machine.h"
#include "tests/support/counting_handler.h"

namespace pc {
namespace {

using test::CountingHandler;

TEST(Cpu, DisabledInterruptsWaitAndArriveAtEnable) {
  Machine m;
  CountingHandler h(m.bus);
  m.cpu.SetVector(8, &h);
  {
    Cpu::Guard g(m.cpu);
    EXPECT_FALSE(m.cpu.InterruptsEnabled());
    m.RunUntil(kNanosPerSecond);  // 18 timer edges, one request held
    EXPECT_EQ(h.count, 0);
    Cpu::Guard nested(m.cpu);
  }
  EXPECT_EQ(h.count, 1);
  EXPECT_TRUE(m.cpu.InterruptsEnabled());
}

}  // namespace
}  // namespace pc
