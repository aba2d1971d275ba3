#include "driver/main_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "pc/runtime/runtime.h"
#include "player/card/gus_config.h"
#include "player/control/runtime_control.h"
#include "tests/support/key_presses.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"
#include "tests/support/xm_builder.h"

namespace driver {
namespace {

std::string Config(const std::vector<std::string>& fields) {
  std::string b(1024, '\0');
  for (size_t f = 0; f < fields.size(); ++f) {
    b[f * 256] = static_cast<char>(fields[f].size());
    b.replace(f * 256 + 1, fields[f].size(), fields[f]);
  }
  return b;
}

struct Session {
  explicit Session(const test::TempDisk& disk, std::vector<std::string> env = {},
                   std::vector<pc::ScriptedKey> keys = {})
      : machine(MachineConfig(disk, std::move(env))), program(machine.facade()) {
    machine.keyboard.SetScript(std::move(keys));
  }
  static pc::MachineConfig MachineConfig(const test::TempDisk& disk, std::vector<std::string> env) {
    pc::MachineConfig c;
    c.diskRoot = disk.root().string();
    c.environment = std::move(env);
    return c;
  }
  MainLineResult Go() {
    return program.RunMainLine([this](std::string_view line) { messages.emplace_back(line); });
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& l : machine.runtime.transcript()) out.push_back(l.text);
    return out;
  }
  pc::Machine machine;
  Program program;
  player::Player& player = program.player();
  std::vector<std::string> messages;
};

TEST(MainLine, PrintsTheCreditsAfterEscape) {
  test::TempDisk disk;
  disk.Write("config.ktz", Config({"SONG.XM", "Somebody", "", "INFO.ANS"}));
  disk.Write("INFO.ANS", "Hello\r\n");
  Session run(disk, {},
              test::KeyPresses()
                  .Press(test::kKeyA)
                  .Press(pc::keys::kUp)
                  .Wait(pc::Millis(2000))
                  .Press(pc::keys::kEscape));
  const MainLineResult r = run.Go();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_GE(run.machine.Now(), pc::Millis(2000));  // waited for the Escape
  const std::vector<std::string> expected = {
      std::string(kNoticeLine), std::string(kCoderCreditLine), "Music: Somebody", "Composed at: "};
  EXPECT_EQ(run.Lines(), expected);
  for (const auto& line : run.machine.runtime.transcript())
    for (uint8_t a : line.attributes) EXPECT_EQ(a, 0x07);
  // The screen shows them too, from the top left.
  EXPECT_EQ(run.machine.memory.Read8(pc::kTextMemory + 2 * 160), 'M');
}

TEST(MainLine, FadesThenCreditsInTheAttributeTheTextLeft) {
  test::TempDisk disk;
  disk.Write("CONFIG.KTZ", Config({"", "m", "c", "INFO.ANS"}));
  disk.Write("INFO.ANS", "\x1b[1;33;44mHi");  // no line end: yellow on blue stays selected
  Session run(disk, {}, test::KeyPresses().Wait(pc::Millis(5000)).Press(pc::keys::kEscape));
  run.machine.bus.StartTrace(false);
  run.Go();
  size_t dacWrites = 0;
  for (const auto& a : run.machine.bus.StopTrace()) dacWrites += a.port == 0x3C9;
  EXPECT_EQ(dacWrites, 64u * 65 * 3 + 256 * 3);  // the fade's steps, then the restore
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(run.machine.vga.dac()[i], pc::DefaultDacEntry(static_cast<uint8_t>(i)));
  EXPECT_GE(run.machine.Now(), pc::Millis(5000));
  for (const auto& line : run.machine.runtime.transcript())
    for (uint8_t a : line.attributes) EXPECT_EQ(a, 0x1E);
  EXPECT_EQ(run.machine.memory.Read8(pc::kTextMemory + 1), 0x1E);
  EXPECT_EQ(run.machine.memory.Read16(pc::kTextMemory + 24 * 160 + 79 * 2), 0x1E20);
  EXPECT_EQ(run.machine.vga.startAddress(), 0);
  EXPECT_EQ(run.machine.vga.presetRowScan(), 0);
}

TEST(MainLine, AMissingInformationTextIsFatal) {
  test::TempDisk disk;
  disk.Write("CONFIG.KTZ", Config({"", "m", "c", "TEXTS\\INFO.ANS"}));
  Session run(disk);
  try {
    run.Go();
    ADD_FAILURE() << "no fatal stop";
  } catch (const pc::FatalIoError& e) {
    EXPECT_EQ(e.code, 3);  // the folder is not there: path not found
    EXPECT_EQ(e.fileName, "TEXTS\\INFO.ANS");
  }
  EXPECT_TRUE(run.Lines().empty());
}

TEST(MainLine, AFailedLoadIsReportedAndTheRunGoesOn) {
  test::TempDisk disk;
  disk.Write("MUSIC/NOTES.TXT", "not a module");
  disk.MakeFolder("MUSIC/FOLDER.XM");
  // An S3M of 300 orders, and an XM cut one byte short.
  std::string s3m(0x60, '\0');
  s3m.replace(0x2C, 4, "SCRM");
  s3m[0x20] = 0x2C, s3m[0x21] = 0x01;
  disk.Write("MUSIC/LONG.S3M", s3m);
  test::XmModule xm;
  xm.instruments = {{.samples = {{.data = std::vector<int16_t>(100, 1)}}}};
  xm.padded = false;
  std::vector<uint8_t> cut = test::BuildXm(xm);
  cut.pop_back();
  disk.Write("MUSIC/CUT.XM", cut);
  const struct {
    std::string module;
    bool salvage;
    std::string note;
  } cases[] = {
      {"MUSIC\\MISSING.XM", false,
       "cannot play MUSIC\\MISSING.XM: the file cannot be opened (there is no such file)"},
      {"NOWHERE\\SONG.XM", false,
       "cannot play NOWHERE\\SONG.XM: the file cannot be opened (a folder on its path is "
       "missing)"},
      {"MUSIC\\FOLDER.XM", false,
       "cannot play MUSIC\\FOLDER.XM: the file cannot be opened (it is a folder)"},
      {"music\\notes.txt", false, "cannot play music\\notes.txt: not a module of a known format"},
      {"MUSIC\\LONG.S3M", false,
       "cannot play MUSIC\\LONG.S3M: an S3M whose order count 300 is out of range (at most "
       "256)"},
      {"MUSIC\\CUT.XM", false, "cannot play MUSIC\\CUT.XM: read error: the file is cut short"},
      {"MUSIC\\CUT.XM", true, "MUSIC\\CUT.XM ends 1 byte early; playing what is there"},
      {"", false, "CONFIG.KTZ names no module: no music"},
      {"   ", false, "CONFIG.KTZ names no module: no music"},
      {std::string("\0SONG.XM", 8), false, "CONFIG.KTZ names no module: no music"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    disk.Write("CONFIG.KTZ", Config({c.module, "m", "c", ""}));
    Session run(disk);
    player::control::SetSalvage(run.player, c.salvage ? 1 : 0);
    const MainLineResult r = run.Go();
    const std::string note = "musicdisk: " + c.note;
    EXPECT_EQ(run.messages, std::vector<std::string>{note});
    EXPECT_EQ(r.notes, std::vector<std::string>{note});
    EXPECT_EQ(run.Lines().size(), 4u);  // the credits all the same
    EXPECT_EQ(player::control::GetModuleSize(run.player) != 0, c.salvage);  // it loaded
  }
}

TEST(MainLine, CardSettingsFromUltrasnd) {
  struct Case {
    std::vector<std::string> env;
    uint16_t port;
    uint16_t irq, dma;
    size_t warnings;
  };
  const Case cases[] = {
      {{"ULTRASND=240,5,5,7,7"}, 0x240, 7, 5, 0},
      {{}, 0x220, 0, 0, 0},                      // absent: the player's defaults
      {{"ULTRASND=220,1,1,7"}, 0x220, 0, 0, 1},  // malformed: defaults, one warning
      {{"ULTRASND=290,1,1,11,7"}, 0x220, 0, 0, 1},
  };
  test::TempDisk disk;
  disk.Write("CONFIG.KTZ", "");
  for (const Case& c : cases) {
    Session run(disk, c.env);
    run.Go();
    EXPECT_EQ(run.player.gus.basePort, c.port);
    EXPECT_EQ(run.player.gus.irq, c.irq);
    EXPECT_EQ(run.player.gus.dmaChannel, c.dma);
    // Plus the note of the failed load of an empty module name.
    ASSERT_EQ(run.messages.size(), c.warnings + 1);
    if (c.warnings) {
      EXPECT_NE(run.messages[0].find("ULTRASND="), std::string::npos);
    }
  }
}

TEST(MainLine, MissingOrUnreadableConfigurationIsFatal) {
  test::TempDisk disk;
  Session run(disk);
  try {
    run.Go();
    FAIL() << "no fatal stop";
  } catch (const pc::FatalIoError& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.fileName, "CONFIG.KTZ");
    EXPECT_NE(e.Report().find("CONFIG.KTZ"), std::string::npos);
  }
  EXPECT_TRUE(run.machine.runtime.transcript().empty());  // nothing printed
}

TEST(MainLine, ReadOnlyConfigurationWorks) {
  test::TempDisk disk;
  const auto path = disk.Write("CONFIG.KTZ", Config({"", "ro", "", ""}));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  Session run(disk);
  EXPECT_EQ(run.Go().exitCode, 0);
  EXPECT_EQ(run.Lines()[2], "Music: ro");
}

TEST(MainLine, AFatalStopAfterTheLoadShutsThePlayerDown) {
  test::TempDisk disk;
  disk.Write("CONFIG.KTZ", Config({}));
  Session run(disk);
  run.Go();
  // A block the player holds when a later fatal stop comes: the exit procedure frees it.
  const uint16_t freeBefore = run.machine.dos.Allocate(0xFFFF).largest;
  run.player.song.patternBlock = run.machine.dos.Allocate(0x100).segment;
  EXPECT_THROW(run.machine.runtime.FatalIo(5, "INFO.ANS"), pc::FatalIoError);
  EXPECT_EQ(run.player.song.patternBlock, 0);
  EXPECT_EQ(run.machine.dos.Allocate(0xFFFF).largest, freeBefore);
}

}  // namespace
}  // namespace driver

namespace driver {
namespace {

// DMA 2 has no latch code, so the card answers on no DMA channel: every transfer times out,
// the samples go up by programmed I/O, the song still plays, and the user is told once.
TEST(MainLine, ADmaChannelThatNeverCompletesIsReported) {
  test::TempDisk disk;
  const auto path = test::SourceDir() / "demo/DEMO.XM";
  std::ifstream demo(path, std::ios::binary);
  ASSERT_TRUE(demo) << path;
  disk.Write("DEMO.XM", std::string(std::istreambuf_iterator<char>(demo), {}));
  disk.Write("CONFIG.KTZ", Config({"DEMO.XM", "m", "c", "INFO.ANS"}));
  disk.Write("INFO.ANS", "x\r\n");
  Session run(disk, {"ULTRASND=220,2,2,11,7"},
              test::KeyPresses().Wait(pc::Millis(1000)).Press(pc::keys::kEscape));
  const MainLineResult r = run.Go();
  const std::string note =
      "musicdisk: DMA channel 2 (ULTRASND) never completed a transfer; samples went up without DMA";
  EXPECT_EQ(run.messages, std::vector<std::string>{note});
  EXPECT_EQ(r.notes, std::vector<std::string>{note});
  EXPECT_EQ(run.player.song.format, player::load::Format::kXm);
}

}  // namespace
}  // namespace driver
