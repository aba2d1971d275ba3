#include "pc/vga/vga.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pc/machine/machine.h"

namespace pc {
namespace {

TEST(Vga, DacWritesAutoIncrementAndKeepSixBits) {
  Machine m;
  m.bus.Out8(0x3C8, 255);
  for (uint8_t v : {0xFF, 0x41, 0x02, 0x10, 0x20, 0x30}) m.bus.Out8(0x3C9, v);
  EXPECT_EQ(m.vga.dac()[255], (DacEntry{0x3F, 0x01, 0x02}));
  EXPECT_EQ(m.vga.dac()[0], (DacEntry{0x10, 0x20, 0x30}));  // the index wraps
  m.bus.Out8(0x3C7, 255);
  EXPECT_EQ(m.bus.In8(0x3C7), 3);
  const uint8_t want[] = {0x3F, 0x01, 0x02, 0x10, 0x20, 0x30};
  for (uint8_t w : want) EXPECT_EQ(m.bus.In8(0x3C9), w);
}

TEST(Vga, TextColoursUseDacEntriesBelow64WithTheStandardColours) {
  // Brown is palette register 0x14; bright white 0x3F.
  EXPECT_EQ(DefaultDacEntry(kTextPaletteRegisters[6]), (DacEntry{42, 21, 0}));
  EXPECT_EQ(DefaultDacEntry(kTextPaletteRegisters[15]), (DacEntry{63, 63, 63}));
  EXPECT_EQ(DefaultDacEntry(kTextPaletteRegisters[8]), (DacEntry{21, 21, 21}));
  EXPECT_EQ(DefaultDacEntry(kTextPaletteRegisters[1]), (DacEntry{0, 0, 42}));
  for (uint8_t r : kTextPaletteRegisters) EXPECT_LE(r, 64);
}

TEST(Vga, CrtcWordWritesSetIndexThenData) {
  Machine m;
  m.bus.Out16(0x3D4, 0x120C);
  m.bus.Out16(0x3D4, 0x340D);
  m.bus.Out16(0x3D4, 0x0708);
  EXPECT_EQ(m.vga.startAddress(), 0x1234);
  EXPECT_EQ(m.vga.presetRowScan(), 7);
  m.bus.Out8(0x3D4, 0x0C);
  EXPECT_EQ(m.bus.In8(0x3D5), 0x12);
}

TEST(Vga, RetraceBitFollowsTheSeventyHertzScheduleAndPollsWait) {
  Machine m;
  // The first read at a fresh time returns at once; a read that finds the same status waits
  // for the next edge.
  m.RunUntil(Millis(5));
  EXPECT_EQ(m.bus.In8(0x3DA) & 0x08, 0);
  EXPECT_EQ(m.Now(), Millis(5));
  EXPECT_EQ(m.bus.In8(0x3DA) & 0x08, 0);
  EXPECT_EQ(m.Now(), Vga::RetraceStart(1));
  EXPECT_EQ(m.bus.In8(0x3DA) & 0x08, 0x08);
  EXPECT_EQ(m.Now(), Vga::RetraceStart(1));
  EXPECT_EQ(m.bus.In8(0x3DA) & 0x08, 0x08);
  EXPECT_EQ(m.Now(), Vga::RetraceEnd(1));
  EXPECT_EQ(m.bus.In8(0x3DA) & 0x08, 0);
  EXPECT_EQ(m.bus.In8(0x3DA) & 0x08, 0);
  EXPECT_EQ(m.Now(), Vga::RetraceStart(2));
  EXPECT_EQ(Vga::RetraceStart(70), kNanosPerSecond);
  EXPECT_GT(Vga::RetraceEnd(1) - Vga::RetraceStart(1), 60'000u);
  EXPECT_LT(Vga::RetraceEnd(1) - Vga::RetraceStart(1), 70'000u);
}

TEST(Vga, FrameLatchesStartAtRetraceStartAndRowScanAtItsEnd) {
  Machine m;
  m.vga.WriteText(160 * 2, 'A');
  m.vga.WriteText(160 * 2 + 1, 0x1E);
  m.bus.Out16(0x3D4, 0x000C);
  m.bus.Out16(0x3D4, 0xA00D);  // row 2 (160 cells)
  m.RunUntil(Vga::RetraceStart(1));
  m.bus.Out16(0x3D4, 0x0508);  // during the retrace: still this frame
  m.bus.Out16(0x3D4, 0x000D);  // too late for this frame
  m.RunUntil(Vga::RetraceEnd(1));
  const Frame f = m.vga.LatestFrame();
  EXPECT_EQ(f.number, 1u);
  EXPECT_EQ(f.startAddress, 160);
  EXPECT_EQ(f.presetRowScan, 5);
  EXPECT_EQ(f.cells[0], 'A' | 0x1E00);
  m.RunUntil(Vga::RetraceEnd(2));
  EXPECT_EQ(m.vga.LatestFrame().startAddress, 0);
}

// Segment 0xB800 with offsets past 32 KB reaches the adapter's plane behind the window.
TEST(Vga, UpperTextPlaneIsReachedFromB800PastTheWindow) {
  Machine m;
  m.memory.Write8(FarPtr{0xB800, 0x7FFF}, 0x4F);
  m.memory.Write8(FarPtr{0xB800, 0x8000}, 'Z');
  EXPECT_EQ(m.vga.ReadText(0x7FFF), 0x4F);
  EXPECT_EQ(m.vga.ReadText(0x8000), 'Z');
  EXPECT_EQ(m.vga.ReadCell(0x4000) & 0xFF, 'Z');
  EXPECT_EQ(m.vga.ReadCell(0x4000 + kTextPlaneCells) & 0xFF, 'Z');
  m.vga.WriteText(0xFFFF, 0x1E);  // the plane's last byte
  EXPECT_EQ(m.memory.Read8(FarPtr{0xB800, 0xFFFF}), 0x1E);
}

// A frame that starts just before the window's end reads on into the plane behind it, and
// one that starts at the plane's last cells wraps to its first.
TEST(Vga, LatchedFramesReadAcrossTheWindowEdgeAndThePlaneWrap) {
  for (const uint32_t start : {0x4000u - 40, kTextPlaneCells - 40}) {
    SCOPED_TRACE(start);
    Machine m;
    for (uint32_t i = 0; i < 80; ++i) {
      const auto offset = static_cast<uint16_t>(((start + i) % kTextPlaneCells) * 2);
      m.vga.WriteText(offset, static_cast<uint8_t>('0' + i % 64));
      m.vga.WriteText(static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(i));
    }
    m.bus.Out16(0x3D4, static_cast<uint16_t>(0x0C | (start & 0xFF00)));
    m.bus.Out16(0x3D4, static_cast<uint16_t>(0x0D | ((start & 0xFF) << 8)));
    m.RunUntil(Vga::RetraceEnd(1));
    const Frame f = m.vga.LatestFrame();
    for (uint32_t i = 0; i < 80; ++i)
      EXPECT_EQ(f.cells[i], static_cast<uint16_t>(('0' + i % 64) | (i << 8))) << i;
  }
}

TEST(Vga, BlinkPhaseChangesEverySixteenFrames) {
  Machine m;
  m.RunUntil(Vga::RetraceEnd(15));
  EXPECT_TRUE(m.vga.LatestFrame().blinkVisible);
  m.RunUntil(Vga::RetraceEnd(16));
  EXPECT_FALSE(m.vga.LatestFrame().blinkVisible);
  m.RunUntil(Vga::RetraceEnd(32));
  EXPECT_TRUE(m.vga.LatestFrame().blinkVisible);
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// A foreground clock set by hand, to play a live run where the machine's time runs ahead of
// the foreground (sound chunks) or behind it (a pacer).
struct HandClock : Clock {
  Time now = 0;
  Time waitingFor = 0;  // a foreground that waits has nothing to do before then
  Time Now() const override { return now; }
  void WaitUntil(Time t) override { now = std::max(now, t); }
  Time ForegroundHorizon() const override { return std::max(now, waitingFor); }
};

struct LooseVga {
  HandClock clock;
  Bus bus;
  Memory memory;
  Vga vga{bus, memory, clock};
};

TEST(Vga, LatchesTakeTheRegistersAsTheyWereAtTheRetraceWhenTheMachineRunsAhead) {
  LooseVga v;
  v.clock.now = Millis(1);
  v.bus.Out16(0x3D4, 0x500D);  // start 80, before the retrace
  v.vga.OnEvent(Vga::RetraceStart(1));
  v.vga.OnEvent(Vga::RetraceEnd(1));
  EXPECT_EQ(v.vga.frameCount(), 0u);  // the foreground has not got there yet
  v.clock.now = Vga::RetraceStart(1) + 10'000;
  v.bus.Out16(0x3D4, 0x0708);  // preset row scan during the retrace
  v.clock.now = Vga::RetraceEnd(1) + 1'000;
  v.bus.In8(0x3DA);
  v.bus.Out16(0x3D4, 0xA00D);  // the next frame's start
  const Frame f = v.vga.LatestFrame();
  EXPECT_EQ(f.number, 1u);
  EXPECT_EQ(f.startAddress, 80);
  EXPECT_EQ(f.presetRowScan, 7);
}

TEST(Vga, LatchesTakeTheRegistersAsTheyWereAtTheRetraceWhenTheMachineLags) {
  LooseVga v;
  v.clock.now = Millis(1);
  v.bus.Out16(0x3D4, 0x500D);
  v.clock.now = Vga::RetraceStart(1) + 10'000;
  v.bus.Out16(0x3D4, 0x0708);
  v.clock.now = Vga::RetraceEnd(1) + 5'000;
  v.bus.Out16(0x3D4, 0xA00D);
  v.bus.Out16(0x3D4, 0x0308);
  v.clock.now = Vga::RetraceEnd(1) + Millis(1);
  v.vga.OnEvent(Vga::RetraceStart(1));
  v.vga.OnEvent(Vga::RetraceEnd(1));
  const Frame f = v.vga.LatestFrame();
  EXPECT_EQ(f.number, 1u);
  EXPECT_EQ(f.startAddress, 80);
  EXPECT_EQ(f.presetRowScan, 7);
  EXPECT_EQ(v.vga.startAddress(), 160);  // the registers themselves are the latest
}

TEST(Vga, AnIdleForegroundStillGetsFrames) {
  LooseVga v;
  v.bus.Out16(0x3D4, 0x500D);
  v.clock.waitingFor = Millis(1000);  // for a key
  for (uint64_t n = 1; n <= 10; ++n) {
    v.vga.OnEvent(Vga::RetraceStart(n));
    v.vga.OnEvent(Vga::RetraceEnd(n));
  }
  EXPECT_GE(v.vga.frameCount(), 5u);
  EXPECT_EQ(v.vga.LatestFrame().startAddress, 80);
}

}  // namespace
}  // namespace pc
