#include "driver/info_viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "tests/support/key_presses.h"
#include "tests/support/temp_disk.h"

namespace driver {
namespace {

// n rows of text, each "row k" and a line end.
std::string Rows(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "row " + std::to_string(i) + "\r\n";
  return s;
}

struct Viewer {
  explicit Viewer(const std::string& text, std::vector<pc::ScriptedKey> keys = {}) {
    disk.Write("INFO.ANS", text);
    pc::MachineConfig c;
    c.diskRoot = disk.root().string();
    machine = std::make_unique<pc::Machine>(c);
    machine->keyboard.SetScript(std::move(keys));
    writer = std::make_unique<ansi::AnsiWriter>(machine->memory, machine->runtime);
    writer->AnsiInit();
    machine->RunUntil(pc::Millis(1));  // keys scripted at 0 are in the buffer
  }
  // Runs the viewer and returns the pixel line of each ScrollToLine, decoded from the CRTC
  // writes.
  std::vector<int> Run() {
    machine->bus.StartTrace(false);
    RunInfoViewer(machine->facade(), *writer, "INFO.ANS");
    std::vector<int> ys;
    int start = 0;
    for (const pc::PortAccess& a : machine->bus.StopTrace()) {
      if (a.kind != pc::PortAccess::Kind::kOut16 || a.port != 0x3D4) continue;
      const int index = a.value & 0xFF, value = a.value >> 8;
      if (index == 0x0C) start = (start & 0xFF) | (value << 8);
      if (index == 0x0D) start = (start & 0xFF00) | value;
      if (index == 0x08) ys.push_back(start / 80 * 16 + value);
    }
    return ys;
  }
  uint8_t Char(int x, int y) const {
    return static_cast<uint8_t>(machine->vga.ReadCell(static_cast<uint32_t>((y - 1) * 80 + x - 1)));
  }
  test::TempDisk disk;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<ansi::AnsiWriter> writer;
};

TEST(InfoViewer, ShortTextHasNoIntroAndDiscardsOneWaitingKey) {
  Viewer v(
      Rows(25),
      test::KeyPresses().Press(pc::keys::kEscape).Wait(pc::Millis(1000)).Press(pc::keys::kEscape));
  const std::vector<int> ys = v.Run();
  EXPECT_EQ(v.writer->maxLine, 25);
  EXPECT_EQ(ys, std::vector<int>{0});             // only the reset at the end
  EXPECT_GE(v.machine->Now(), pc::Millis(1000));  // the first Escape did not end it
}

TEST(InfoViewer, TwentySixRowsIntroShowsOffsetsZeroOneOneZero) {
  Viewer v(Rows(26), test::KeyPresses().Wait(pc::Millis(1000)).Press(pc::keys::kEscape));
  const std::vector<int> ys = v.Run();
  EXPECT_EQ(v.writer->maxLine, 26);
  ASSERT_GT(ys.size(), 6u);
  EXPECT_EQ(std::vector<int>(ys.begin(), ys.begin() + 4), (std::vector<int>{0, 16, 16, 0}));
  for (size_t i = 4; i < ys.size(); ++i) EXPECT_EQ(ys[i], 0);
  // One frame per call: the run lasted until the Escape, paced at 70 Hz.
  EXPECT_NEAR(static_cast<double>(ys.size()), 70.0, 2.0);
}

TEST(InfoViewer, KeyDuringIntroStopsItAtThatRow) {
  Viewer v(Rows(40), test::KeyPresses()
                         .Frames(5)
                         .Press(test::kKeyA)
                         .Wait(pc::Millis(1000))
                         .Press(pc::keys::kEscape));
  const std::vector<int> ys = v.Run();
  ASSERT_GT(ys.size(), 10u);
  EXPECT_EQ(std::vector<int>(ys.begin(), ys.begin() + 6),
            (std::vector<int>{0, 16, 32, 48, 64, 80}));
  for (size_t i = 5; i + 1 < ys.size(); ++i) EXPECT_EQ(ys[i], 80) << i;  // no up pass
  EXPECT_EQ(ys.back(), 0);
}

TEST(InfoViewer, EndThenHoldingUpScrollsBackWithFriction) {
  // After the intro, End jumps to the bottom (row 40 at the foot: line 240); Up then moves up.
  Viewer v(Rows(40), test::KeyPresses()
                         .Wait(pc::Millis(1000))
                         .Press(pc::keys::kEnd)
                         .Frames(10)
                         .Press(pc::keys::kUp)
                         .Frames(1)
                         .Press(pc::keys::kUp)
                         .Wait(pc::Millis(1000))
                         .Press(pc::keys::kEscape));
  const std::vector<int> ys = v.Run();
  EXPECT_NE(std::find(ys.begin(), ys.end(), 240), ys.end());
  EXPECT_LT(*std::min_element(ys.end() - 20, ys.end() - 1), 240);
  EXPECT_EQ(ys.back(), 0);
}

TEST(InfoViewer, HeldDownKeysSpeedUpThenFrictionSlowsTheText) {
  // Eight Down presses one frame apart, then nothing until Escape.
  test::KeyPresses keys;
  keys.Wait(pc::Millis(4000));  // after the intro
  for (int i = 0; i < 8; ++i) keys.Press(pc::keys::kDown).Frames(1);
  Viewer v(Rows(120), keys.Wait(pc::Millis(3000)).Press(pc::keys::kEscape));
  const std::vector<int> ys = v.Run();
  std::vector<int> steps;  // pixel lines moved from frame to frame once the keys came
  const size_t intro = 2 * (120 - 25 + 1);  // down and up, one row a frame
  ASSERT_GT(ys.size(), intro);
  for (size_t i = intro + 1; i < ys.size(); ++i)
    if (ys[i] != ys[i - 1] || !steps.empty()) steps.push_back(ys[i] - ys[i - 1]);
  ASSERT_GT(steps.size(), 40u);
  // While the keys come the speed grows by 3 a frame (2 when friction takes its 1).
  for (size_t i = 1; i < 8; ++i)
    EXPECT_TRUE(steps[i] - steps[i - 1] == 3 || steps[i] - steps[i - 1] == 2) << i;
  // Then it only falls, by 1 every third frame, down to rest.
  int unchanged = 0;
  for (size_t i = 9; i < steps.size() && steps[i - 1] > 0; ++i) {
    const int drop = steps[i - 1] - steps[i];
    EXPECT_TRUE(drop == 0 || drop == 1) << i;
    unchanged = drop == 0 ? unchanged + 1 : 0;
    EXPECT_LE(unchanged, 2) << i;
  }
  EXPECT_EQ(steps[steps.size() - 2], 0);  // at rest before the Escape
}

TEST(InfoViewer, ScrollToLineWritesStartBeforeAndRowScanDuringTheRetrace) {
  Viewer v("");
  pc::Machine& m = *v.machine;
  m.bus.StartTrace(true);
  ScrollToLine(m.bus, 37);
  const auto trace = m.bus.StopTrace();
  using K = pc::PortAccess::Kind;
  ASSERT_GE(trace.size(), 6u);
  EXPECT_EQ(trace[0], (pc::PortAccess{K::kOut16, 0x3D4, 0x000C}));
  EXPECT_EQ(trace[1], (pc::PortAccess{K::kOut16, 0x3D4, 0xA00D}));  // row 2: cell 160
  size_t i = 2;
  while (i < trace.size() && trace[i].kind == K::kIn8 && (trace[i].value & 8) == 0) ++i;
  ASSERT_LT(i + 1, trace.size());
  EXPECT_EQ(trace[i], (pc::PortAccess{K::kIn8, 0x3DA, 0x09}));  // the retrace has begun
  EXPECT_EQ(trace[i + 1], (pc::PortAccess{K::kOut16, 0x3D4, 0x0508}));
  EXPECT_EQ(trace.back().value & 8, 0);  // returns once it is over
  // Both show in the same frame.
  const pc::Frame f = m.vga.LatestFrame();
  EXPECT_EQ(f.startAddress, 160);
  EXPECT_EQ(f.presetRowScan, 5);
  EXPECT_EQ(m.Now(), pc::Vga::RetraceEnd(f.number));
}

TEST(InfoViewer, DrawingFollowsTheTextFileRules) {
  const std::string line300(300, 'X');
  Viewer v(line300 + "\r\nA\fB\r\n\r\nC\nD\x1a" + "E\r\n");
  DrawInfoText(v.machine->runtime, *v.writer, "INFO.ANS");
  for (int i = 0; i < 255; ++i) EXPECT_EQ(v.Char(i % 80 + 1, i / 80 + 1), 'X') << i;
  EXPECT_NE(v.Char(16, 4), 'X');  // the 256th character is dropped
  EXPECT_EQ(v.Char(1, 5), 'A');   // next row, column 1
  EXPECT_EQ(v.Char(2, 5), 'B');   // the form feed has no effect
  // The empty line's CR LF is executed by the writer: row 7 gets the next line.
  EXPECT_EQ(v.Char(1, 7), 'C');
  EXPECT_EQ(v.Char(2, 8), 'D');  // a lone LF keeps the column
  EXPECT_EQ(v.Char(3, 8), ' ');  // Ctrl-Z ends the text
  EXPECT_EQ(v.writer->maxLine, 8);
}

TEST(InfoViewer, LoadLimitAndRowsPastTheWindow) {
  Viewer v(Rows(300));
  DrawInfoText(v.machine->runtime, *v.writer, "INFO.ANS");
  EXPECT_EQ(v.writer->maxLine, 255);
  EXPECT_EQ(v.Char(5, 254), '2');  // "row 254", kept in the adapter's plane
  // The limit is checked piece by piece: the first piece of row 255 is the last drawn.
  EXPECT_EQ(v.Char(1, 255), 'r');
  EXPECT_EQ(v.Char(5, 255), 0);
  EXPECT_EQ(v.machine->memory.Read8(0xC0000), 0);
}

struct StepCase {
  const char* name;
  ScrollState before;
  uint8_t extended;
  uint16_t L;
  int32_t wantPos;
  int8_t wantV;
};

TEST(InfoViewer, KeyTableMotionFrictionAndBounce) {
  const StepCase cases[] = {
      {"down", {100, 0, 0, 0}, 0x50, 100, 103, 3},
      {"down with friction", {100, 5, 2, 0}, 0x50, 100, 108, 7},
      {"up", {100, 0, 0, 0}, 0x48, 100, 97, -3},
      {"page up above 160", {161, 0, 0, 0}, 0x49, 100, 145, -16},
      {"page up at 160", {160, 0, 0, 0}, 0x49, 100, 154, -6},
      {"page down far from the end", {100, 0, 0, 0}, 0x51, 100, 116, 16},
      {"page down within 80 lines", {1120, 0, 0, 0}, 0x51, 100, 1126, 6},
      {"page down short text", {0, 0, 0, 0}, 0x51, 28, 6, 6},
      {"home", {500, 9, 0, 0}, 0x47, 100, 0, 0},
      {"end", {5, -9, 0, 0}, 0x4F, 100, 1200, 0},
      {"enter holds", {50, 9, 0, 13}, 0, 100, 50, 0},
      {"bounce at the bottom", {75, 11, 0, 0}, 0, 30, 80, -5},
      {"bounce at the top", {3, -9, 0, 0}, 0, 30, 0, 4},
      {"velocity wraps in 8 bits", {1000, 126, 0, 0}, 0x50, 200, 873, -127},
  };
  for (const StepCase& c : cases) {
    ScrollState s = c.before;
    StepScroll(s, c.extended, c.L);
    EXPECT_EQ(s.pos, c.wantPos) << c.name;
    EXPECT_EQ(s.v, c.wantV) << c.name;
  }
}

TEST(InfoViewer, HoldingDownGainsThreeAndLosesOneEveryThirdFrame) {
  ScrollState s{0, 0, 0, 0};
  std::vector<int> vs;
  for (int frame = 0; frame < 6; ++frame) {
    StepScroll(s, 0x50, 200);
    vs.push_back(s.v);
  }
  EXPECT_EQ(vs, (std::vector<int>{3, 6, 8, 11, 14, 16}));
  EXPECT_EQ(s.pos, 3 + 6 + 9 + 11 + 14 + 17);
}

}  // namespace
}  // namespace driver
