#include "ansi/ansi_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine/machine.h"

namespace ansi {
namespace {

struct Cell {
  uint16_t x, y;
  char c;
  uint8_t attr;
};

struct Case {
  const char* name;
  uint8_t attrBefore;
  uint16_t x, y;  // cursor before
  std::vector<std::string> input;
  uint16_t wantX, wantY, wantMaxLine;
  uint8_t wantAttr;
  std::vector<Cell> cells;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class AnsiWriterTest : public ::testing::TestWithParam<Case> {
 protected:
  uint16_t CellAt(uint16_t x, uint16_t y) {
    return machine.vga.ReadCell(static_cast<uint32_t>((y - 1) * 80 + (x - 1)));
  }
  pc::Machine machine;
  AnsiWriter writer{machine.memory, machine.runtime};
};

TEST_P(AnsiWriterTest, CursorAttributeAndCells) {
  const Case& c = GetParam();
  writer.AnsiInit();
  machine.runtime.textAttr = c.attrBefore;
  writer.AnsiGotoXY(static_cast<uint8_t>(c.x), static_cast<uint8_t>(c.y));
  writer.cursorY = c.y;
  for (const std::string& s : c.input) writer.AnsiWriteString(s);
  EXPECT_EQ(writer.cursorX, c.wantX);
  EXPECT_EQ(writer.cursorY, c.wantY);
  EXPECT_EQ(writer.maxLine, c.wantMaxLine);
  EXPECT_EQ(machine.runtime.textAttr, c.wantAttr);
  for (const Cell& cell : c.cells) {
    EXPECT_EQ(CellAt(cell.x, cell.y),
              static_cast<uint16_t>(static_cast<uint8_t>(cell.c) | (cell.attr << 8)))
        << "cell " << cell.x << "," << cell.y;
  }
}

const std::string kEsc = "\x1b";

INSTANTIATE_TEST_SUITE_P(
    Cases, AnsiWriterTest,
    ::testing::Values(
        Case{"plain", 0x07, 1, 1, {"AB"}, 3, 1, 1, 0x07, {{1, 1, 'A', 0x07}, {2, 1, 'B', 0x07}}},
        Case{"reverse", 0x1E, 1, 1, {kEsc + "[7mX"}, 2, 1, 1, 0x61, {{1, 1, 'X', 0x61}}},
        Case{"bright yellow", 0x17, 1, 1, {kEsc + "[1;33mY"}, 2, 1, 1, 0x1E, {{1, 1, 'Y', 0x1E}}},
        Case{"grey on blue", 0x4E, 1, 1, {kEsc + "[0;44m"}, 1, 1, 0, 0x17, {}},
        Case{"background brown", 0x07, 1, 1, {kEsc + "[43m"}, 1, 1, 0, 0x67, {}},
        Case{"reset", 0xCE, 1, 1, {kEsc + "[m"}, 1, 1, 0, 0x07, {}},
        Case{"blink kept by colour", 0x07, 1, 1, {kEsc + "[5;31m"}, 1, 1, 0, 0x84, {}},
        Case{"unknown rendition ignored", 0x07, 1, 1, {kEsc + "[1;99;4m"}, 1, 1, 0, 0x0F, {}},
        Case{"home", 0x07, 9, 9, {kEsc + "[H"}, 1, 1, 0, 0x07, {}},
        Case{"home by zeros", 0x07, 9, 9, {kEsc + "[0;0H"}, 1, 1, 0, 0x07, {}},
        Case{"position capped", 0x07, 1, 1, {kEsc + "[30;90H"}, 80, 25, 0, 0x07, {}},
        Case{"position f, missing row", 0x07, 1, 1, {kEsc + "[;7f"}, 7, 1, 0, 0x07, {}},
        Case{"forward capped", 0x07, 78, 3, {kEsc + "[5C"}, 80, 3, 0, 0x07, {}},
        Case{"back floored", 0x07, 3, 3, {kEsc + "[9D"}, 1, 3, 0, 0x07, {}},
        Case{"up floored", 0x07, 3, 30, {kEsc + "[40A"}, 3, 1, 0, 0x07, {}},
        Case{"down from row 100 lands on 25", 0x07, 3, 100, {kEsc + "[B"}, 3, 25, 0, 0x07, {}},
        Case{"ESC swallows the next character",
             0x07,
             1,
             1,
             {kEsc + "xA"},
             2,
             1,
             1,
             0x07,
             {{1, 1, 'A', 0x07}}},
        Case{"question mark ignored", 0x07, 1, 1, {kEsc + "[?5C"}, 6, 1, 0, 0x07, {}},
        Case{"unknown final drops the character",
             0x07,
             1,
             1,
             {kEsc + "[5zA"},
             2,
             1,
             1,
             0x07,
             {{1, 1, 'A', 0x07}}},
        Case{"split across strings",
             0x07,
             1,
             1,
             {kEsc, "[1", ";3", "1mR"},
             2,
             1,
             1,
             0x0C,
             {{1, 1, 'R', 0x0C}}},
        Case{"tab from 1", 0x07, 1, 2, {"\t"}, 8, 2, 0, 0x07, {}},
        Case{"tab from 75", 0x07, 75, 2, {"\t"}, 80, 2, 0, 0x07, {}},
        Case{"tab from 80", 0x07, 80, 2, {"\t"}, 1, 3, 0, 0x07, {}},
        Case{"80th column wraps", 0x07, 80, 4, {"Z"}, 1, 5, 5, 0x07, {{80, 4, 'Z', 0x07}}},
        Case{"CR LF resets the background", 0x47, 9, 4, {"\r\n"}, 1, 5, 5, 0x07, {}},
        Case{"LF keeps the column", 0x07, 9, 4, {"\n"}, 9, 5, 5, 0x07, {}},
        Case{"form feed homes", 0x47, 9, 4, {"\f"}, 1, 1, 1, 0x07, {}},
        Case{"vertical tab homes", 0x47, 9, 4, {"\v"}, 1, 1, 1, 0x47, {}},
        Case{"backspace blanks", 0x1F, 5, 2, {"\b"}, 4, 2, 2, 0x1F, {{4, 2, ' ', 0x1F}}},
        Case{"backspace at column 1", 0x1F, 1, 2, {"\b"}, 80, 1, 1, 0x1F, {{80, 1, ' ', 0x1F}}},
        Case{"control characters are drawn",
             0x07,
             1,
             1,
             {std::string("\x01\x7f\xdb", 3)},
             4,
             1,
             1,
             0x07,
             {{1, 1, '\x01', 0x07}, {2, 1, '\x7f', 0x07}, {3, 1, '\xdb', 0x07}}},
        Case{"erase line",
             0x2A,
             78,
             3,
             {kEsc + "[K"},
             78,
             3,
             0,
             0x2A,
             {{78, 3, ' ', 0x2A}, {80, 3, ' ', 0x2A}, {77, 3, ' ', 0x07}}},
        Case{"erase display",
             0x1F,
             40,
             30,
             {kEsc + "[2J"},
             1,
             1,
             0,
             0x1F,
             {{1, 1, ' ', 0x1F}, {80, 25, ' ', 0x1F}}},
        Case{"save and restore",
             0x07,
             7,
             9,
             {kEsc + "[s" + kEsc + "[H" + kEsc + "[u"},
             7,
             9,
             0,
             0x07,
             {}},
        Case{"row past the window", 0x07, 1, 250, {"Q"}, 2, 250, 250, 0x07, {{1, 250, 'Q', 0x07}}}),
    [](const ::testing::TestParamInfo<Case>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(AnsiWriter, LongParametersAreCutAt255) {
  pc::Machine machine;
  AnsiWriter writer(machine.memory, machine.runtime);
  writer.AnsiInit();
  writer.AnsiWriteString(kEsc + "[");
  for (int i = 0; i < 300; ++i) writer.AnsiWriteChar(i < 254 ? '0' : '1');
  EXPECT_EQ(writer.parameters.size(), 255u);
  writer.AnsiWriteString("CX");
  // 254 zeros and one 1: forward by 1.
  EXPECT_EQ(writer.cursorX, 3);
  EXPECT_EQ(machine.vga.ReadCell(1), static_cast<uint16_t>('X' | 0x0700));
}

TEST(AnsiWriter, BellSoundsTheSpeakerAndWritesNothing) {
  pc::Machine machine;
  AnsiWriter writer(machine.memory, machine.runtime);
  writer.AnsiInit();
  const uint16_t before = machine.vga.ReadCell(0);
  machine.bus.StartTrace(false);
  const pc::Time start = machine.Now();
  writer.AnsiWriteChar('\a');
  const auto trace = machine.bus.StopTrace();
  EXPECT_EQ(machine.Now() - start, pc::Millis(75));
  EXPECT_EQ(machine.vga.ReadCell(0), before);
  EXPECT_EQ(writer.cursorX, 1);
  EXPECT_FALSE(machine.pit.speakerOn());
  EXPECT_EQ(machine.pit.divisor(2), pc::kPitHz / 2000);
  EXPECT_FALSE(trace.empty());
}

}  // namespace
}  // namespace ansi
