#include "host/screen/terminal_screen.h"

#include <gtest/gtest.h>

#include "host/screen/key_layout.h"
#include "pc/machine/machine.h"
#include "tests/support/terminal_pane.h"

namespace host {
namespace {

pc::Frame GreyFrame() {
  pc::Frame f;
  for (int i = 0; i < 256; ++i) f.dac[i] = pc::DefaultDacEntry(static_cast<uint8_t>(i));
  f.cells.fill(0x0720);
  return f;
}

TEST(TerminalScreen, DrawsEverythingOnceThenOnlyChangedCells) {
  pc::Frame f = GreyFrame();
  f.cells[0] = 0x1EC9;  // yellow-on-blue top-left corner
  std::vector<TerminalCell> shown;
  const std::string first = TerminalUpdate(f, shown);
  EXPECT_EQ(first.rfind("\x1b[1;1H\x1b[38;2;255;255;85m\x1b[48;2;0;0;170m\u2554", 0), 0u)
      << first.substr(0, 40);
  EXPECT_NE(first.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(TerminalUpdate(f, shown), "");
  f.cells[2 * 80 + 4] = 0x0741;
  EXPECT_EQ(TerminalUpdate(f, shown), "\x1b[3;5H\x1b[38;2;170;170;170m\x1b[48;2;0;0;0mA");
  // A palette change shows as a colour change of the cells it touches.
  f.dac[7] = {};
  const std::string faded = TerminalUpdate(f, shown);
  EXPECT_NE(faded.find("\x1b[38;2;0;0;0m"), std::string::npos);
}

TEST(TerminalScreen, RowsFollowTheStartAddress) {
  pc::Machine m;
  m.vga.WriteText(3 * 160, 'R');  // row 4
  m.bus.Out16(0x3D4, 0x000C);
  m.bus.Out16(0x3D4, 0xF00D);  // cell 240: row 4 at the top
  m.bus.Out16(0x3D4, 0x0908);  // no sub-row scroll in a terminal
  m.RunUntil(pc::Vga::RetraceEnd(1));
  std::vector<TerminalCell> shown;
  const std::string out = TerminalUpdate(m.vga.LatestFrame(), shown);
  EXPECT_EQ(shown[0].character, 'R');
  EXPECT_NE(out.find("\x1b[1;1H\x1b[38;2;170;170;170m\x1b[48;2;0;0;0mR"), std::string::npos);
}

TEST(TerminalScreen, AGridOfAnySizeDrawsOnlyWhatChanged) {
  TextGrid g;
  g.Reset(60, 15, 0x07);
  g.Put(14, 58, "end of the row", 0x1F);  // cut at the row's end
  std::vector<TerminalCell> shown;
  const std::string first = TerminalUpdate(g, shown);
  EXPECT_NE(first.find("\x1b[38;2;255;255;255m\x1b[48;2;0;0;170men"), std::string::npos);
  EXPECT_EQ(first.find("end "), std::string::npos);
  EXPECT_EQ(shown.size(), 60u * 15u);
  EXPECT_EQ(TerminalUpdate(g, shown), "");
  g.Put(0, 0, "\xDB", 0x8A);  // bit 7 is a bright background, not a blink
  EXPECT_EQ(TerminalUpdate(g, shown), "\x1b[1;1H\x1b[38;2;85;255;85m\x1b[48;2;85;85;85m\u2588");
  g.Reset(61, 15, 0x07);
  EXPECT_NE(TerminalUpdate(g, shown).find("\x1b[15;1H"), std::string::npos) << "a new size: all";
}

TEST(TerminalScreen, NoticeFitsTheTerminal) {
  const TerminalFit modplay{"modplay", "the display", 60, 15, false};
  struct Case {
    int columns, rows;
    std::vector<std::string> lines;
  };
  for (const Case& c : {
           Case{100,
                10,
                {"modplay: the terminal is 100x10; the display needs 60x15 (the music goes on)"}},
           Case{40,
                10,
                {"modplay: the terminal is 40x10; the", "display needs 60x15 (the music goes on)"}},
           Case{40, 1, {"modplay needs 60x15"}},
           Case{12, 2, {"modplay", "needs 60x15"}},
           Case{6, 1, {"modpla"}},
       }) {
    const std::vector<std::string> lines = SmallNotice(modplay, c.columns, c.rows);
    EXPECT_EQ(lines, c.lines) << c.columns << "x" << c.rows;
    for (const std::string& line : lines) EXPECT_LE(static_cast<int>(line.size()), c.columns);
  }
  EXPECT_EQ(SmallNotice({}, 100, 20).front(),
            "musicdisk: the terminal is 100x20; the screen needs 80x25 (the music goes on)");
  EXPECT_EQ(SmallNotice({}, 30, 20),
            (std::vector<std::string>{"musicdisk: the terminal is", "30x20; the screen needs 80x25",
                                      "(the music goes on)"}));
}

// The front end in a pseudo-terminal: a grid drawn, keys read, a resize below the least size
// and back, and the terminal given back.
TEST(TerminalScreen, InAPseudoTerminal) {
  test::TerminalPane pane(70, 20);
  {
    TerminalScreen screen(pane.programFd(), pane.programFd(),
                          TerminalFit{"modplay", "the display", 60, 15, false});
    ASSERT_EQ(screen.Open(), std::nullopt);
    EXPECT_EQ(screen.columns(), 70);
    EXPECT_EQ(screen.rows(), 20);
    TextGrid g;
    g.Reset(70, 20, 0x07);
    g.Put(3, 5, "hello \x10", 0x0F);
    pane.Type("\tq\x1b[A");
    const TerminalScreen::Input in = screen.Poll(g, 20);
    EXPECT_EQ(in.keys, (std::vector<pc::Key>{kTabKey, KeyForChar('q'), pc::keys::kUp}));
    EXPECT_TRUE(pane.alternate());
    EXPECT_EQ(pane.Row(3).substr(0, 13), "     hello \x10 ");
    pane.Resize(40, 8);
    screen.Poll(g, 0);
    EXPECT_TRUE(screen.tooSmall());
    EXPECT_EQ(pane.Row(0), "modplay: the terminal is 40x8; the      ");
    EXPECT_EQ(pane.Row(1), "display needs 60x15 (the music goes on) ");
    pane.Resize(61, 16);
    screen.Poll(g, 0);  // the new size is seen at a poll
    g.Reset(screen.columns(), screen.rows(), 0x07);
    g.Put(15, 57, "end", 0x07);
    screen.Poll(g, 0);
    EXPECT_FALSE(screen.tooSmall());
    EXPECT_EQ(pane.Row(15).substr(55), "  end ");
    EXPECT_EQ(pane.Row(0), std::string(61, ' '));
  }
  EXPECT_FALSE(pane.alternate());
}

}  // namespace
}  // namespace host
