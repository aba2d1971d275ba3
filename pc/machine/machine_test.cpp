#include "pc/machine/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A source that plays one ramp of samples, the same on both sides, and counts the frames it
// mixed and skipped.
struct RampSource : AudioSource {
  void Mix(int32_t* stereo, size_t frames, uint64_t firstFrame, uint32_t) override {
    for (size_t i = 0; i < frames; ++i) {
      const auto v = static_cast<int32_t>(firstFrame + i) * step - 40000;
      stereo[2 * i] += v;
      stereo[2 * i + 1] += v;
    }
    mixed += frames;
  }
  void Skip(size_t frames, uint64_t firstFrame, uint32_t) override {
    EXPECT_EQ(firstFrame, mixed + skipped);
    skipped += frames;
  }
  int32_t step = 0;
  uint64_t mixed = 0, skipped = 0;
};

struct Collect : AudioSink {
  void Write(const int16_t* s, size_t frames) override {
    samples.insert(samples.end(), s, s + 2 * frames);
  }
  std::vector<int16_t> samples;
};

// The output amplifier scales the mix before the clip to 16 bits: a half gain keeps what
// would have clipped, a gain of two clips more, and the peak is the mix's after the gain.
TEST(Machine, TheOutputGainScalesTheMixBeforeItIsClipped) {
  struct Case {
    int32_t gain;
    bool measure;
    uint32_t peak;  // 0: not measured
    uint64_t clipped;
  };
  // The ramp runs from -40000 to +39920 in steps of 80 over 1000 frames.
  for (const Case& c :
       {Case{kUnityOutputGain, false, 0, 0}, Case{kUnityOutputGain, true, 40000, 2 * 181},
        Case{kUnityOutputGain / 2, false, 20000, 0},
        Case{2 * kUnityOutputGain, true, 80000, 2 * 591}}) {
    MachineConfig config;
    config.outputGain = c.gain;
    config.measureOutput = c.measure;
    config.audioRate = 1000;
    Machine m(config);
    RampSource ramp;
    ramp.step = 80;
    m.AddAudioSource(&ramp);
    Collect out;
    m.SetAudioSink(&out);
    m.RunUntil(kNanosPerSecond);
    ASSERT_EQ(out.samples.size(), 2000u);
    EXPECT_EQ(m.outputPeak(), c.peak) << c.gain;
    EXPECT_EQ(m.samplesClipped(), c.clipped) << c.gain;
    for (size_t i = 0; i < 1000; ++i) {
      const int64_t mixed = (int64_t{80} * static_cast<int64_t>(i) - 40000) * c.gain;
      const int64_t scaled = (mixed + kUnityOutputGain / 2) >> 16;
      const auto expected = static_cast<int16_t>(std::clamp<int64_t>(scaled, -32768, 32767));
      ASSERT_EQ(out.samples[2 * i], expected) << c.gain << " frame " << i;
      ASSERT_EQ(out.samples[2 * i + 1], expected);
    }
  }
}

// Frames nobody hears are skipped, not mixed, unless the peak is measured; a sink hears again.
TEST(Machine, FramesNobodyHearsAreSkipped) {
  for (const bool measure : {false, true}) {
    MachineConfig config;
    config.measureOutput = measure;
    config.audioRate = 1000;
    Machine m(config);
    RampSource ramp;
    m.AddAudioSource(&ramp);
    m.RunUntil(kNanosPerSecond / 2);
    EXPECT_EQ(ramp.mixed, measure ? 500u : 0u);
    EXPECT_EQ(ramp.skipped, measure ? 0u : 500u);
    Collect out;
    m.SetAudioSink(&out);
    m.RunUntil(kNanosPerSecond);
    m.SetAudioSink(nullptr);
    EXPECT_EQ(ramp.mixed, measure ? 1000u : 500u);
    EXPECT_EQ(out.samples.size(), 1000u);
  }
}

// Measured without a sink, as the first run of a normalized render is: nothing is written,
// the peak is kept.
TEST(Machine, ThePeakIsKeptWithoutASink) {
  MachineConfig config;
  config.measureOutput = true;
  config.audioRate = 1000;
  Machine m(config);
  RampSource ramp;
  ramp.step = 20;
  m.AddAudioSource(&ramp);
  m.RunUntil(kNanosPerSecond);
  EXPECT_EQ(m.outputPeak(), 40000u);
  EXPECT_EQ(m.samplesClipped(), 2u * 362);
}

}  // namespace
}  // namespace pc
