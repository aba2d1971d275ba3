#include "pc/machine/machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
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

// Live, an interrupt that comes while the foreground has interrupts disabled is delivered on
// the machine's thread when they come back on, and none of the timer's is lost.
TEST(Machine, InterruptsHeldOffByTheForegroundAreDeliveredWhenReleased) {
  Machine m;
  test::LateSource source({});
  m.SetTimeSource(&source);
  m.SetEnablePatience(std::chrono::seconds(30));  // no giving up in this test
  m.bus.Out8(0x43, 0x36);                         // divisor 1193: about 1000 ticks a second
  m.bus.Out8(0x40, 0xA9);
  m.bus.Out8(0x40, 0x04);
  std::atomic<bool> held = false;
  std::thread machineThread;
  {
    Cpu::Guard noInterrupts(m.cpu);
    machineThread = std::thread([&] {
      while (!held) std::this_thread::yield();
      m.RunUntil(Millis(10));
    });
    held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m.memory.Read32(kBiosTickCount), 0u);  // nothing ran while they were off
  }
  machineThread.join();
  // Ticks at n x 1193 / 1193182 s: ten by 10 ms, each delivered once.
  EXPECT_EQ(m.memory.Read32(kBiosTickCount), 10u);
  m.SetTimeSource(nullptr);
}

// The device lock keeps threads apart while anything shares the machine (a live source, a
// screen shown from another thread), and only until the last of them is done.
TEST(Machine, ItsLocksHoldOffOtherThreadsWhileTheMachineIsShared) {
  Machine m;
  const auto anotherThreadGetsIn = [&m] {
    bool took = false;
    std::thread([&] {
      took = m.bus.deviceLock().try_lock();
      if (took) m.bus.deviceLock().unlock();
    }).join();
    return took;
  };
  test::LateSource source({});
  m.SetTimeSource(&source);
  m.BeginSharing();
  {
    const std::lock_guard hold(m.bus.deviceLock());
    EXPECT_FALSE(anotherThreadGetsIn());
  }
  m.SetTimeSource(nullptr);
  {
    const std::lock_guard hold(m.bus.deviceLock());
    EXPECT_FALSE(anotherThreadGetsIn());  // the screen still shares it
  }
  EXPECT_TRUE(anotherThreadGetsIn());
  m.EndSharing();
  // Alone, it is only this thread's: it cannot start sharing with the lock held.
  const std::lock_guard hold(m.bus.deviceLock());
  EXPECT_DEATH(m.BeginSharing(), "shared while held");
}

}  // namespace
}  // namespace pc
