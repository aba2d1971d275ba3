#include "pc/machine/machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/late_source.h"

namespace pc {
namespace {

// An interrupt handler that polls the retrace bit, as a foreground would.
struct PollingHandler : InterruptHandler {
  explicit PollingHandler(Machine& m) : m(m) {}
  void Run() override {
    seen.push_back(m.Now());
    m.bus.In8(0x3DA);
    m.bus.In8(0x3DA);  // no change: a foreground would wait here
    m.bus.Out8(0x20, 0x20);
  }
  Machine& m;
  std::vector<Time> seen;
};

struct CountingSource : test::LateSource {
  CountingSource() : LateSource({}) {}
  void SleepUntil(Machine& m, Time t) override {
    ++sleeps;
    LateSource::SleepUntil(m, t);
  }
  int sleeps = 0;
};

TEST(Machine, InterruptHandlersNeverWaitAndSeeTheMachinesTime) {
  Machine m;
  PollingHandler handler(m);
  m.cpu.SetVector(0x08, &handler);
  CountingSource source;
  m.SetTimeSource(&source);
  m.RunUntil(Millis(600));  // as a live source's thread does: ten ticks of IRQ 0
  EXPECT_EQ(source.sleeps, 0);
  ASSERT_GE(handler.seen.size(), 10u);
  for (size_t i = 0; i < handler.seen.size(); ++i)
    EXPECT_EQ(handler.seen[i], EventTime(i + 1, 65536, 1193182)) << i;  // at each tick
  EXPECT_EQ(m.Now(), 0u);  // the foreground's own time has not moved
  m.SetTimeSource(nullptr);
}

TEST(Machine, AForegroundWaitEndsAtTheTimeItWaitedFor) {
  Machine m;
  test::LateSource source({.lateBy = Millis(3)});
  m.SetTimeSource(&source);
  m.WaitUntil(Millis(10));
  EXPECT_EQ(m.Now(), Millis(10));
  EXPECT_EQ(source.wall(), Millis(13));
  // Further behind the wall clock than two frames: it carries on from the wall clock's time.
  test::LateSource stalled({.lateBy = Millis(3), .stallAt = 1, .stallFor = Millis(100)});
  m.SetTimeSource(&stalled);
  m.WaitUntil(Millis(20));
  EXPECT_EQ(m.Now(), Millis(20));
  m.WaitUntil(Millis(21));
  EXPECT_EQ(m.Now(), stalled.wall());
  m.SetTimeSource(nullptr);
}

}  // namespace
}  // namespace pc
