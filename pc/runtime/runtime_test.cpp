#include "pc/runtime/runtime.h"

#include <gtest/gtest.h>

#include "pc/machine/machine.h"
#include "tests/support/key_presses.h"
#include "tests/support/temp_disk.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

class RuntimeTest : public ::testing::Test {
 protected:
  test::TempDisk disk;
  static MachineConfig OnDisk(const test::TempDisk& disk) {
    MachineConfig config;
    config.diskRoot = disk.root().string();
    return config;
  }
  Machine machine{OnDisk(disk)};
  Runtime& rt = machine.runtime;

  uint16_t Cell(uint8_t x, uint8_t y) const {
    return machine.memory.Read16(kTextMemory + ((y - 1u) * 80u + (x - 1u)) * 2u);
  }
  std::string Row(uint8_t y, uint8_t width) const {
    std::string s;
    for (uint8_t x = 1; x <= width; ++x) s.push_back(static_cast<char>(Cell(x, y) & 0xFF));
    return s;
  }
};

TEST_F(RuntimeTest, TextMemoryStartsAsAPromptLeftIt) {
  for (uint8_t y = 1; y <= 25; y += 8)
    for (uint8_t x = 1; x <= 80; x += 13) EXPECT_EQ(Cell(x, y), 0x0720);
  // The start attribute is the one under the cursor, without blink.
  machine.memory.Write8(0x450, 4);  // column 4, row 2 (0-based)
  machine.memory.Write8(0x451, 2);
  machine.memory.Write8(kTextMemory + (2 * 80 + 4) * 2 + 1, 0x9C);
  rt.InitConsole();
  EXPECT_EQ(rt.textAttr, 0x1C);
  EXPECT_EQ(rt.WhereX(), 5);
  EXPECT_EQ(rt.WhereY(), 3);
}

TEST_F(RuntimeTest, AttributeOperations) {
  struct Case {
    uint8_t before;
    bool background;  // TextBackground, else TextColor
    uint8_t arg;
    uint8_t after;
  };
  const Case cases[] = {
      {0x9F, false, 0x0E, 0x1E},                             // blink cleared, background kept
      {0x07, false, 0x04, 0x04}, {0x17, false, 0x14, 0x94},  // 16 + colour: blinking
      {0x9F, true, 0x04, 0xCF},                              // blink and foreground kept
      {0x1E, true, 0x0F, 0x7E},                              // only three bits of background
  };
  for (const Case& c : cases) {
    rt.textAttr = c.before;
    if (c.background) {
      rt.TextBackground(c.arg);
    } else {
      rt.TextColor(c.arg);
    }
    EXPECT_EQ(rt.textAttr, c.after);
  }
  rt.textAttr = 0x91;
  rt.HighVideo();
  EXPECT_EQ(rt.textAttr, 0x99);
  rt.LowVideo();
  EXPECT_EQ(rt.textAttr, 0x91);
}

TEST_F(RuntimeTest, WritesIntoTextMemoryAndTheTranscript) {
  rt.Write("junk before the clear");
  rt.textAttr = 0x1E;
  rt.ClrScr();
  EXPECT_EQ(Cell(1, 1), 0x1E20);
  EXPECT_EQ(Cell(80, 25), 0x1E20);
  rt.Write("AB");
  rt.textAttr = 0x4F;
  rt.WriteLn("C");
  rt.WriteLn();
  rt.Write("XY\rD");  // CR returns to column 1 and D overwrites X
  EXPECT_EQ(Cell(1, 1), 0x1E00 | 'A');
  EXPECT_EQ(Cell(2, 1), 0x1E00 | 'B');
  EXPECT_EQ(Cell(3, 1), 0x4F00 | 'C');
  EXPECT_EQ(Cell(4, 1), 0x1E20);
  EXPECT_EQ(Row(3, 2), "DY");
  EXPECT_EQ(rt.WhereX(), 2);
  EXPECT_EQ(rt.WhereY(), 3);
  EXPECT_EQ(machine.memory.Read8(0x450), 1);  // the BIOS cursor follows
  EXPECT_EQ(machine.memory.Read8(0x451), 2);

  const auto& lines = rt.transcript();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "ABC");
  EXPECT_EQ(lines[0].attributes, (std::vector<uint8_t>{0x1E, 0x1E, 0x4F}));
  EXPECT_EQ(lines[1].text, "");
  EXPECT_EQ(lines[2].text, "DY");  // as the screen shows it
  EXPECT_EQ(lines[2].attributes, (std::vector<uint8_t>{0x4F, 0x4F}));
}

TEST_F(RuntimeTest, WrapsAtTheRightEdgeAndScrollsPastTheLastRow) {
  rt.ClrScr();
  for (int i = 1; i <= 24; ++i) {
    rt.Write("L");
    rt.WriteLn(std::to_string(i));
  }
  EXPECT_EQ(Row(1, 2), "L1");
  rt.textAttr = 0x70;
  rt.WriteLn("L25");  // its LF scrolls
  EXPECT_EQ(Row(1, 2), "L2");
  EXPECT_EQ(Row(24, 3), "L25");
  EXPECT_EQ(Cell(1, 25), 0x7020);  // the new row in the current attribute
  EXPECT_EQ(rt.WhereY(), 25);
  rt.Write(std::string(80, 'w') + "z");
  EXPECT_EQ(Row(24, 3), "www");
  EXPECT_EQ(Cell(1, 25), 0x7000 | 'z');
  EXPECT_EQ(rt.WhereX(), 2);
  EXPECT_EQ(rt.transcript().back().text, std::string(80, 'w') + "z");  // one line
  rt.GotoXY(81, 1);                                                    // outside: ignored
  EXPECT_EQ(rt.WhereX(), 2);
  rt.GotoXY(10, 5);
  EXPECT_EQ(rt.WhereX(), 10);
  EXPECT_EQ(rt.WhereY(), 5);
}

TEST_F(RuntimeTest, BellBeepsAndWritesNothing) {
  rt.ClrScr();
  const Time before = machine.Now();
  machine.bus.StartTrace(false);
  rt.Write("\a");
  const auto trace = machine.bus.StopTrace();
  EXPECT_EQ(Cell(1, 1), 0x0720);
  EXPECT_EQ(rt.WhereX(), 1);
  EXPECT_TRUE(rt.transcript().empty());
  EXPECT_GT(machine.Now(), before);
  EXPECT_FALSE(machine.pit.speakerOn());
  EXPECT_EQ(machine.pit.divisor(2), 0x533u);
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.front().port, 0x43);
}

TEST_F(RuntimeTest, ReadKeyGivesExtendedKeysAndEscapeOnceTheScriptRanOut) {
  machine.keyboard.SetScript(test::KeyPresses()
                                 .Press(test::kKeyA)
                                 .Press(keys::kDown)
                                 .Wait(Millis(100))
                                 .Press(keys::kEnter));
  machine.RunUntil(1);  // the keys at time 0 arrive
  EXPECT_TRUE(rt.KeyPressed());
  EXPECT_EQ(rt.ReadKey(), 'a');
  EXPECT_EQ(rt.ReadKey(), 0);
  EXPECT_TRUE(rt.KeyPressed());  // the scan code is still waiting
  EXPECT_EQ(rt.ReadKey(), 0x50);
  EXPECT_FALSE(rt.KeyPressed());
  EXPECT_EQ(rt.ReadKey(), 13);  // waits for it
  EXPECT_EQ(machine.Now(), Millis(100));
  // No key can come any more: a key is pressed, and it is Escape, at once.
  EXPECT_TRUE(rt.KeyPressed());
  EXPECT_EQ(rt.ReadKey(), 27);
  EXPECT_EQ(rt.ReadKey(), 27);
  EXPECT_EQ(machine.Now(), Millis(100));
}

TEST_F(RuntimeTest, AScriptEndingInAWaitGivesEscapeOnlyAfterIt) {
  machine.keyboard.SetScript({{Millis(10), test::kKeyA}, {Millis(300000), kScriptEnd}});
  EXPECT_EQ(rt.ReadKey(), 'a');
  EXPECT_FALSE(rt.KeyPressed());
  EXPECT_EQ(rt.ReadKey(), 27);
  EXPECT_EQ(machine.Now(), Millis(300000));  // the script's last wait is over, not before
  EXPECT_TRUE(rt.KeyPressed());
}

TEST_F(RuntimeTest, DelayAdvancesVirtualTimeExactly) {
  rt.Delay(42);
  EXPECT_EQ(machine.Now(), Millis(42));
  rt.Delay(0);
  EXPECT_EQ(machine.Now(), Millis(42));
  rt.Delay(65535);
  EXPECT_EQ(machine.Now(), Millis(42 + 65535));
}

TEST_F(RuntimeTest, SoundProgramsTheTimerAndTheSpeakerGate) {
  machine.bus.StartTrace(false);
  rt.Sound(440);
  using K = PortAccess::Kind;
  const uint16_t divisor = 1193182 / 440;
  const std::vector<PortAccess> expected = {
      {K::kOut8, 0x43, 0xB6},
      {K::kOut8, 0x42, static_cast<uint16_t>(divisor & 0xFF)},
      {K::kOut8, 0x42, static_cast<uint16_t>(divisor >> 8)},
  };
  auto trace = machine.bus.StopTrace();
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(std::vector<PortAccess>(trace.begin(), trace.begin() + 3), expected);
  EXPECT_EQ(trace[3].port, 0x61);
  EXPECT_EQ(machine.pit.divisor(2), divisor);
  EXPECT_TRUE(machine.pit.speakerOn());
  rt.NoSound();
  EXPECT_FALSE(machine.pit.speakerOn());
  EXPECT_EQ(machine.bus.In8(0x61) & 0x03, 0);
  rt.Sound(18);  // the divisor would not fit: nothing changes
  EXPECT_FALSE(machine.pit.speakerOn());
  EXPECT_EQ(machine.pit.divisor(2), divisor);
}

TEST_F(RuntimeTest, TextFilesEndAtCtrlZAndSplitLinesAtCr) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"ab\r\ncd", {"ab", "cd"}},
      {"ab\rcd\r", {"ab", "cd"}},        // CR alone ends a line
      {"ab\n\rcd\r\n", {"ab\n", "cd"}},  // an LF alone is text
      {"ab\r\n\r\ncd\x1A"
       "ef\r\n",
       {"ab", "", "cd"}},  // the text ends at Ctrl-Z
      {std::string("a\0b", 3), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    disk.Write("INFO.ANS", c.bytes);
    Runtime::TextFile f;
    rt.Reset(f, "info.ans");
    std::vector<std::string> lines;
    while (!rt.Eof(f)) {
      std::string line;
      while (!rt.Eoln(f)) line.push_back(rt.ReadChar(f));
      rt.ReadLn(f);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_TRUE(rt.Eoln(f));
    EXPECT_EQ(rt.ReadChar(f), '\x1A');
    rt.Close(f);
  }
}

TEST_F(RuntimeTest, BlockReadGivesTheCountAndAShortReadIsNoError) {
  disk.Write("CONFIG.KTZ",
             "\x03"
             "abc");
  Runtime::File f;
  rt.Reset(f, "CONFIG.KTZ", 2);
  EXPECT_EQ(rt.BlockRead(f, {0x5000, 0}, 1024), 4);
  EXPECT_EQ(machine.memory.Read8(0x50003), 'c');
  EXPECT_EQ(rt.BlockRead(f, {0x5000, 0}, 1024), 0);
  rt.Close(f);
  EXPECT_FALSE(f.open);
}

TEST_F(RuntimeTest, FatalIoRunsExitProceduresOnceThenStops) {
  disk.Write("RO.KTZ", "x");
  fs::permissions(disk.root() / "RO.KTZ", fs::perms::owner_read);
  struct Case {
    const char* path;
    uint16_t code;
    const char* report;
  };
  const Case cases[] = {
      {"CONFIG.KTZ", 2, "musicdisk: CONFIG.KTZ: file not found (DOS error 2)"},
      {"RO.KTZ", 5, "musicdisk: RO.KTZ: access denied (DOS error 5)"},
      {"NO\\CONFIG.KTZ", 3, "musicdisk: NO\\CONFIG.KTZ: path not found (DOS error 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<int> order;
    rt.AddExitProc([&] { order.push_back(1); });
    rt.AddExitProc([&] { order.push_back(2); });
    Runtime::File f;
    try {
      rt.Reset(f, c.path, 2);
      ADD_FAILURE() << "no fatal stop";
    } catch (const FatalIoError& e) {
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.Report(), c.report);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    rt.RunExitProcs();  // they have run already
    EXPECT_EQ(order.size(), 2u);
    EXPECT_FALSE(f.open);
  }
}

TEST(Machine, FacadeReachesTheMachinesDevices) {
  Machine machine;
  const Facade f = machine.facade();
  EXPECT_EQ(&f.dos, &machine.dos);
  EXPECT_EQ(&f.runtime, &machine.runtime);
  EXPECT_EQ(&f.memory, &machine.memory);
  f.runtime.Delay(7);
  EXPECT_EQ(f.clock.Now(), Millis(7));
}

}  // namespace
}  // namespace pc
