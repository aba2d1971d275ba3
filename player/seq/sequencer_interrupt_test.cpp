#include "player/seq/sequencer_interrupt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player/control/playback.h"
#include "tests/support/fake_gf1.h"
#include "tests/support/player_harness.h"

namespace player::seq {
namespace {

using pc::PortAccess;

// Counts the calls that reach the handler installed before the player's.
class CountingHandler : public pc::InterruptHandler {
 public:
  void Run() override { ++runs; }
  int runs = 0;
};

struct Session {
  explicit Session(bool cardTimer, uint8_t tempo = 125, uint16_t channels = 4) {
    Player& p = h.player;
    p.gus.irq = 7;
    p.song.channelsUsed = channels;
    p.song.songLength = 1;
    p.song.patternLastRow[0] = 63;
    p.song.initialSpeed = 6;
    p.song.initialTempo = tempo;
    h.machine->cpu.SetVector(0x08, &previousTimer);
    control::StartPlayback(p, 255, 36, cardTimer ? 1 : 0);
  }
  // Runs the handler n times; returns the interrupt numbers (1-based) that were ticks.
  std::vector<uint32_t> Ticks(uint32_t n) {
    std::vector<uint32_t> ticks;
    for (uint32_t i = 1; i <= n; ++i) {
      h.player.sequencerInterrupt.Run();
      if (h.player.seq.subTickCounter == 0) ticks.push_back(i);
    }
    return ticks;
  }

  test::PlayerHarness h;
  test::FakeGf1Ports card{h.machine->bus, 0x220};
  CountingHandler previousTimer;
};

TEST(SequencerInterrupt, CardTimerAtTempo125TicksEvery25InterruptsAndRowsEvery150) {
  Session s(true);
  EXPECT_EQ(s.h.player.tickClock.step, 171798691u);
  const auto ticks = s.Ticks(1000);
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_EQ(ticks[0], 26u);
  for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i] - ticks[i - 1], 25u);

  Session r(true);
  std::vector<uint32_t> rows;
  for (uint32_t i = 1; i <= 1000; ++i) {
    const uint16_t before = r.h.player.seq.rowCounter;
    r.h.player.sequencerInterrupt.Run();
    if (r.h.player.seq.rowCounter != before) rows.push_back(i);
  }
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], 26u + 5 * 25);  // the first row is taken on the 6th tick
  EXPECT_EQ(rows[1] - rows[0], 150u);
  EXPECT_EQ(rows[2] - rows[1], 150u);
}

TEST(SequencerInterrupt, IntervalTimerAtTempo150TicksEvery16Or17) {
  Session s(false, 150);
  EXPECT_EQ(s.h.player.tickClock.step, 257698037u);
  const auto ticks = s.Ticks(2000);
  EXPECT_EQ(ticks[0], 17u);
  for (size_t i = 1; i < ticks.size(); ++i) {
    const uint32_t gap = ticks[i] - ticks[i - 1];
    EXPECT_TRUE(gap == 16 || gap == 17) << gap;
  }
  EXPECT_EQ(ticks.size(), (2000ull * 257698037u) >> 32);
}

TEST(SequencerInterrupt, EveryFiftyFifthIntervalTimerInterruptGoesToThePreviousHandler) {
  Session s(false);
  pc::Bus& bus = s.h.machine->bus;
  for (int i = 1; i <= 165; ++i) {
    bus.StartTrace(false);
    s.h.player.sequencerInterrupt.Run();
    const auto trace = bus.StopTrace();
    const bool chained = i % 55 == 0;
    EXPECT_EQ(s.previousTimer.runs, i / 55) << i;
    const auto eoi = [&](uint16_t port) {
      return std::count(trace.begin(), trace.end(),
                        PortAccess{PortAccess::Kind::kOut8, port, 0x20});
    };
    EXPECT_EQ(eoi(0x20), chained ? 0 : 1) << i;
    EXPECT_EQ(eoi(0xA0), chained ? 0 : 1) << i;
  }
  EXPECT_EQ(s.h.player.seq.interruptCount, 165u);
}

TEST(SequencerInterrupt, CardInterruptAcknowledgesTheTimerAndEndsOnBothControllers) {
  Session s(true);
  pc::Bus& bus = s.h.machine->bus;
  bus.StartTrace(true);
  s.h.player.sequencerInterrupt.Run();
  const auto trace = bus.StopTrace();
  using K = PortAccess::Kind;
  const std::vector<PortAccess> expected = {
      {K::kIn8, 0x226, 0x04},  {K::kOut8, 0x323, 0x45}, {K::kOut8, 0x325, 0x00},
      {K::kOut8, 0x323, 0x45}, {K::kOut8, 0x325, 0x04}, {K::kOut8, 0x323, 0x8F},
      {K::kIn8, 0x325, 0x00},  {K::kOut8, 0xA0, 0x20},  {K::kOut8, 0x20, 0x20},
  };
  EXPECT_EQ(trace, expected);
  EXPECT_EQ(s.h.player.seq.interruptCount, 1u);
}

TEST(SequencerInterrupt, CardInterruptWithoutTheTimerBitDoesNoSequencerWork) {
  Session s(true);
  s.card.irqStatus = 0x00;
  pc::Bus& bus = s.h.machine->bus;
  bus.StartTrace(true);
  for (int i = 0; i < 100; ++i) s.h.player.sequencerInterrupt.Run();
  const auto trace = bus.StopTrace();
  EXPECT_EQ(s.h.player.seq.interruptCount, 0u);
  EXPECT_EQ(s.h.player.tickClock.accumulator, 0u);
  EXPECT_EQ(s.h.player.seq.subTickCounter, 0u);
  using K = PortAccess::Kind;
  ASSERT_EQ(trace.size(), 500u);  // status, IRQ Source select and read, two EOIs
  EXPECT_EQ(trace[1], (PortAccess{K::kOut8, 0x323, 0x8F}));
  EXPECT_EQ(trace[4], (PortAccess{K::kOut8, 0x20, 0x20}));
}

TEST(SequencerInterrupt, PauseFreezesTheSongAndResumesTheSameRow) {
  Session s(true);
  s.Ticks(160);  // past the first row tick
  const core::SequencerState before = s.h.player.seq;
  const uint32_t accumulator = s.h.player.tickClock.accumulator;
  EXPECT_EQ(control::TogglePause(s.h.player), 1);
  s.Ticks(500);
  EXPECT_EQ(s.h.player.seq.interruptCount, before.interruptCount);
  EXPECT_EQ(s.h.player.seq.rowCounter, before.rowCounter);
  EXPECT_EQ(s.h.player.tickClock.accumulator, accumulator);
  EXPECT_EQ(control::TogglePause(s.h.player), 0);
  s.Ticks(1);
  EXPECT_EQ(s.h.player.seq.interruptCount, before.interruptCount + 1);
}

TEST(SequencerInterrupt, VoiceStagesRunOnceBetweenTicksForAnyChannelCount) {
  for (uint16_t n : {1, 2, 32}) {
    Session s(true, 125, n);
    s.Ticks(26);  // the first tick
    pc::Bus& bus = s.h.machine->bus;
    std::vector<uint32_t> selectsAt;
    for (uint32_t i = 1; i < 25; ++i) {
      bus.StartTrace(false);
      s.h.player.sequencerInterrupt.Run();
      const auto trace = bus.StopTrace();
      const auto selects = std::count_if(trace.begin(), trace.end(),
                                         [](const PortAccess& a) { return a.port == 0x322; });
      if (selects) {
        selectsAt.push_back(s.h.player.seq.subTickCounter);
        EXPECT_EQ(selects, n);
      }
    }
    EXPECT_EQ(selectsAt, std::vector<uint32_t>{5}) << n;
  }
}

TEST(SequencerInterrupt, SilentChannelsStaySilentBeforeTheFirstRow) {
  Session s(true);
  s.Ticks(140);
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(s.h.player.channels[c].outputVolume, 0);
    EXPECT_EQ(s.h.player.channels[c].effect, 0x7F);
    EXPECT_EQ(s.h.player.channels[c].rowTick, 5);
  }
}

}  // namespace
}  // namespace player::seq
