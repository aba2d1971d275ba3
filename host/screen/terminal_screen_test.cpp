#include "host/screen/terminal_screen.h"

#include <gtest/gtest.h>

#include "pc/machine/machine.h"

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

}  // namespace
}  // namespace host
