#include "player/control/playback.h"

#include <gtest/gtest.h>

#include "tests/support/fake_gf1.h"
#include "tests/support/player_harness.h"

namespace player::control {
namespace {

using K = pc::PortAccess::Kind;

struct Song {
  explicit Song(uint16_t channels = 4, uint8_t irq = 7) {
    p().song.channelsUsed = channels;
    p().song.songLength = 1;
    p().song.channelPan = load::kDefaultPanPattern;
    p().gus.irq = irq;
  }
  Player& p() { return h.player; }
  pc::Machine& m() { return *h.machine; }
  test::PlayerHarness h;
  test::FakeGf1Ports card{h.machine->bus, 0x220};
};

// Everything StartPlayback may change outside the player.
struct MachineState {
  explicit MachineState(pc::Machine& m)
      : mask(m.pic.mask()), pitDivisor(m.pit.divisor(0)), vectors() {
    for (int i = 0; i < 256; ++i) vectors[i] = m.cpu.GetVector(static_cast<uint8_t>(i));
  }
  bool operator==(const MachineState&) const = default;
  uint16_t mask;
  uint32_t pitDivisor;
  std::array<pc::Vector, 256> vectors;
};

TEST(VolumeCurve, AmplificationScalesTheRangeAboveTheFirstEntry) {
  struct Case {
    uint16_t channels;
    uint8_t amplification;
    uint16_t top;
  };
  for (Case c : {Case{4, 255, 0xF7F0},
                 {32, 255, 0xDB32},
                 {4, 0, 0x6DFC},
                 {4, 48, 0xF7F0},
                 {4, 50, static_cast<uint16_t>(0x4000 + ((0xB7F0 * 66) >> 6))},
                 {4, 200, static_cast<uint16_t>(0x4000 + ((0xB7F0 * 66) >> 6))}}) {
    Song s(c.channels);
    BuildVolumeCurve(s.p(), c.amplification);
    EXPECT_EQ(s.p().volumeCurve[0], 0x4000);
    EXPECT_EQ(s.p().volumeCurve[256], c.top) << c.channels << " " << int(c.amplification);
  }
  Song s(4);
  BuildVolumeCurve(s.p(), 255);
  for (size_t i = 0; i < 257; ++i) EXPECT_EQ(s.p().volumeCurve[i], kBaseVolumeCurve[i]);
  for (size_t i = 1; i < 257; ++i) EXPECT_GT(kBaseVolumeCurve[i], kBaseVolumeCurve[i - 1]);
}

TEST(StartPlayback, SetsTheSequencerFromTheSong) {
  Song s(4);
  s.p().song.initialSpeed = 0;
  s.p().song.initialTempo = 125;
  s.p().song.initialGlobalVolume = 48;
  StartPlayback(s.p(), 255, 36, 1);
  const core::SequencerState& q = s.p().seq;
  EXPECT_EQ(q.speed, 6);
  EXPECT_EQ(q.tickCountdown, 6);
  EXPECT_EQ(q.songSpeed, 6);
  EXPECT_EQ(q.tempo, 125);
  EXPECT_EQ(q.interruptRate, 1250);
  EXPECT_EQ(s.p().tickClock.step, 0x0A3D70A3u);
  EXPECT_EQ(q.globalVolume, 48);
  EXPECT_EQ(q.orderCounter, 1);
  EXPECT_EQ(q.rowCounter, 0);
  EXPECT_EQ(s.p().channels[0].instrument, 0xFF);
  EXPECT_EQ(s.p().channels[0].period, 0x3580u);
  EXPECT_EQ(s.p().channels[4].period, 0u);  // unused channels stay cleared
  EXPECT_TRUE(s.p().playing);

  Song pit(4, 0);  // no IRQ configured: the interval timer, whatever was asked
  StartPlayback(pit.p(), 255, 36, 1);
  EXPECT_EQ(pit.p().gus.useCardTimer, 0);
  EXPECT_EQ(pit.p().seq.interruptRate, 1000);
  EXPECT_EQ(pit.p().tickClock.step, 0x0CCCCCCCu);
  EXPECT_EQ(pit.m().pit.divisor(0), 1193u);
}

TEST(StartPlayback, ChannelPansFromTheirCodes) {
  Song s(5);
  s.p().song.channelPan = {0, 1, 2, 0x2F, 0x20};
  s.h.machine->bus.StartTrace(false);
  StartPlayback(s.p(), 255, 36, 0);
  const auto trace = s.h.machine->bus.StopTrace();
  const uint8_t pans[] = {92, 128, 164, 255, 0};
  const uint8_t card[] = {5, 8, 10, 0x2F, 0x20};
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(s.p().channels[c].pan, pans[c]) << c;
    EXPECT_EQ(s.p().channels[c].outputPan, pans[c]) << c;
    const std::vector<pc::PortAccess> write = {{K::kOut8, 0x322, static_cast<uint16_t>(c)},
                                               {K::kOut8, 0x323, 0x0C},
                                               {K::kOut8, 0x325, card[c]}};
    EXPECT_NE(std::search(trace.begin(), trace.end(), write.begin(), write.end()), trace.end())
        << c;
  }
}

TEST(StartPlayback, RefusesWithoutAPlayableSong) {
  for (uint16_t channels : {0, 33}) {
    Song s(channels);
    const MachineState before(s.m());
    s.h.machine->bus.StartTrace();
    StartPlayback(s.p(), 255, 36, 1);
    EXPECT_TRUE(s.h.machine->bus.StopTrace().empty());
    EXPECT_FALSE(s.p().playing);
    EXPECT_EQ(MachineState(s.m()), before);
  }
}

TEST(StartPlayback, HooksTheChosenTimerAndStopRestoresTheMachine) {
  for (uint8_t irq : {0, 5, 11}) {
    for (uint8_t cardTimer : {0, 1}) {
      Song s(8, irq);
      s.card.mixControl = 0x0B;
      const MachineState before(s.m());
      StartPlayback(s.p(), 255, 36, cardTimer);
      const bool card = irq != 0 && cardTimer;
      const uint8_t vector = card ? static_cast<uint8_t>(irq < 8 ? irq + 8 : irq + 0x68) : 8;
      EXPECT_EQ(s.m().cpu.GetVector(vector), &s.p().sequencerInterrupt);
      EXPECT_EQ(s.p().gus.savedVector, before.vectors[vector]);
      if (card) {
        EXPECT_EQ(s.m().pic.mask() & (1u << irq), 0u);
        EXPECT_EQ(s.card.mixControl, 0x48 | 0x01);
      } else {
        EXPECT_EQ(s.m().pit.divisor(0), 1193u);
        EXPECT_EQ(s.card.mixControl, 0x01);
      }
      StopPlayback(s.p());
      EXPECT_EQ(MachineState(s.m()), before) << int(irq) << " " << int(cardTimer);
      EXPECT_EQ(s.card.mixControl, 0x0B);
      EXPECT_FALSE(s.p().playing);
      EXPECT_EQ(s.p().seq.interruptCount, 0u);
    }
  }
}

TEST(StopPlayback, SilencesTheSongsVoicesDownwardsAndASecondStopChangesNothing) {
  Song s(3);
  StartPlayback(s.p(), 255, 36, 1);
  s.h.machine->bus.StartTrace(false);
  StopPlayback(s.p());
  auto trace = s.h.machine->bus.StopTrace();
  std::vector<pc::PortAccess> tail(trace.end() - 15, trace.end());
  std::vector<pc::PortAccess> expected;
  for (int v = 2; v >= 0; --v) {
    expected.push_back({K::kOut8, 0x322, static_cast<uint16_t>(v)});
    expected.push_back({K::kOut8, 0x323, 0x00});
    expected.push_back({K::kOut8, 0x325, 0x03});
    expected.push_back({K::kOut8, 0x323, 0x0D});
    expected.push_back({K::kOut8, 0x325, 0x03});
  }
  EXPECT_EQ(tail, expected);
  s.h.machine->bus.StartTrace();
  StopPlayback(s.p());
  EXPECT_TRUE(s.h.machine->bus.StopTrace().empty());
}

TEST(StartPlayback, AgainWhilePlayingKeepsTheOriginalVectorSaved) {
  Song s(4, 0);
  const pc::Vector bios = s.m().cpu.GetVector(8);
  StartPlayback(s.p(), 255, 36, 0);
  StartPlayback(s.p(), 255, 36, 0);
  EXPECT_EQ(s.p().gus.savedVector, bios);
  StopPlayback(s.p());
  EXPECT_EQ(s.m().cpu.GetVector(8), bios);
}

TEST(TogglePause, TwiceReturnsOneThenZeroAndSwitchesTheLineOutput) {
  Song s(4);
  StartPlayback(s.p(), 255, 36, 1);
  EXPECT_EQ(TogglePause(s.p()), 1);
  EXPECT_EQ(s.card.mixControl, 0x0A | 0x01);
  EXPECT_EQ(TogglePause(s.p()), 0);
  EXPECT_EQ(s.card.mixControl, 0x08 | 0x01);
}

}  // namespace
}  // namespace player::control
