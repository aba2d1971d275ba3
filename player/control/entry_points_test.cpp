#include "player/control/entry_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "tests/support/temp_disk.h"

namespace player::control {
namespace {

struct Rig {
  explicit Rig(std::vector<std::string> environment, std::string root = ".")
      : machine(Config(std::move(environment), std::move(root))), player(machine.facade()) {}
  static pc::MachineConfig Config(std::vector<std::string> env, std::string root) {
    pc::MachineConfig c;
    c.environment = std::move(env);
    c.diskRoot = std::move(root);
    return c;
  }
  pc::Machine machine;
  Player player;
};

TEST(EntryPoints, EnvironmentQueriesReadTheProgramsEnvironment) {
  struct Case {
    std::vector<std::string> env;
    uint16_t port;
    uint8_t dma, irq;
  };
  const Case cases[] = {
      {{"PATH=/bin", "ULTRASND=220,1,1,11,7"}, 0x220, 1, 11},
      {{"ultrasnd=220,1,1,11,7", "ULTRASND=240,5,5,7,7"}, 0x240, 5, 7},
      {{"ULTRASNDX=240,5,5,7,7"}, 0, 0, 0},
      {{}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Rig rig(c.env);
    EXPECT_EQ(EnvGusPort(rig.player), c.port);
    EXPECT_EQ(EnvGusDma(rig.player), c.dma);
    EXPECT_EQ(EnvGusIrq(rig.player), c.irq);
  }
}

TEST(EntryPoints, SettersChangeOnlyTheirField) {
  Rig rig({});
  Player& p = rig.player;
  EXPECT_EQ(p.gus.basePort, 0x220);
  EXPECT_EQ(p.gus.lineInBit, 1);
  SetGusPort(p, 0x240);
  SetGusDma(p, 5);
  SetGusIrq(p, 11);
  EXPECT_EQ(p.gus.basePort, 0x240);
  EXPECT_EQ(p.gus.dmaChannel, 5);
  EXPECT_EQ(p.gus.irq, 11);
  const std::pair<uint8_t, uint8_t> lineIn[] = {{1, 0}, {0, 1}};
  for (auto [enable, bit] : lineIn) {
    SetLineIn(p, enable);
    EXPECT_EQ(p.gus.lineInBit, bit);
  }
  SetMicIn(p, 1);
  EXPECT_EQ(p.gus.micBit, 4);
  SetMicIn(p, 0);
  EXPECT_EQ(p.gus.micBit, 0);
  EXPECT_EQ(p.gus.irqLatchCode[11], 5);
  EXPECT_EQ(p.gus.dmaLatchCode[5], 3);
}

TEST(EntryPoints, LoadStoresItsSettingsAndShutdownGivesTheBlocksBack) {
  test::TempDisk disk;
  std::string deep;
  for (int i = 0; i < 125; ++i) deep += "D/";
  disk.Write(deep + "X.BIN", std::string(2000, 'x'));  // a DOS path of exactly 255 characters
  disk.Write("PLAIN.BIN", std::string(2000, 'x'));
  Rig rig({}, disk.root().string());
  Player& p = rig.player;

  SetGusDma(p, 0);
  EXPECT_EQ(LoadModule(p, "PLAIN.BIN", 77, 1), PlayerError::kUnknownFormat);
  EXPECT_EQ(p.gus.useDma, 0);  // no channel: programmed I/O
  EXPECT_EQ(p.loader.startOffset, 77u);
  EXPECT_EQ(p.loader.noUpload, 0);
  SetGusDma(p, 1);
  EXPECT_EQ(LoadModule(p, std::string("PLAIN.BIN\0junk", 14), 0, 1), PlayerError::kUnknownFormat);
  EXPECT_EQ(p.gus.useDma, 1);
  SetGusDma(p, 0);
  EXPECT_EQ(LoadModuleNoUpload(p, "PLAIN.BIN", 0, 1), PlayerError::kUnknownFormat);
  EXPECT_EQ(p.gus.useDma, 1);  // no check against the channel here
  EXPECT_EQ(p.loader.noUpload, 1);
  // A path longer than 255 characters is cut there.
  std::string dosPath;
  for (int i = 0; i < 125; ++i) dosPath += "D\\";
  dosPath += "X.BIN";
  ASSERT_EQ(dosPath.size(), 255u);
  EXPECT_EQ(LoadModule(p, dosPath + "MORE", 0, 0), PlayerError::kUnknownFormat);
  EXPECT_EQ(LoadModule(p, dosPath.substr(0, 254), 0, 0), PlayerError::kCannotOpen);

  // Blocks a load kept are freed and forgotten; the configuration stays.
  const uint16_t freeAtStart = rig.machine.dos.Allocate(0xFFFF).largest;
  const auto a = rig.machine.dos.Allocate(0x100);
  const auto b = rig.machine.dos.Allocate(0x100);
  p.song.instrumentTable[0] = {a.segment, 0};
  p.song.patternBlock = b.segment;
  SetGusPort(p, 0x260);
  ShutdownPlayer(p);
  EXPECT_TRUE(p.song.instrumentTable[0].IsNull());
  EXPECT_EQ(p.song.patternBlock, 0);
  EXPECT_EQ(rig.machine.dos.Allocate(0xFFFF).largest, freeAtStart);
  EXPECT_EQ(p.gus.basePort, 0x260);
  ShutdownPlayer(p);  // nothing held: nothing happens
  EXPECT_EQ(rig.machine.dos.Allocate(0xFFFF).largest, freeAtStart);
}

TEST(EntryPoints, ErrorsHaveTheirMeaning) {
  EXPECT_STREQ(PlayerErrorText(PlayerError::kCannotOpen), "the file cannot be opened");
  EXPECT_STREQ(PlayerErrorText(PlayerError::kUnknownFormat), "not a module of a known format");
  EXPECT_STREQ(PlayerErrorText(static_cast<PlayerError>(9)), "unknown error");
}

}  // namespace
}  // namespace player::control
