#include "player/load/pack_row.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine/machine.h"
#include "player/core/packed_row.h"
#include "player/player.h"

namespace player::load {
namespace {

using Bytes = std::vector<uint8_t>;

class PackRowTest : public ::testing::Test {
 protected:
  PackRowTest() : player(machine.facade()) { player.loader.patternWrite = {0x2000, 0x0003}; }
  pc::Machine machine;
  Player player;
};

// The row's bytes at the write reference, which moves on normalised; the row buffer emptied;
// channelsUsed only grows.
TEST_F(PackRowTest, TheRowGoesToTheWriteReference) {
  player.song.channelsUsed = 2;
  player.song.patternBytes = 10;
  player.rowBuffer[7].volume = 0x10;
  player.rowBuffer[2].note = 0x30;
  const pc::FarPtr start = player.loader.patternWrite;
  EXPECT_EQ(PackRow(player), 6u);
  Bytes got(6);
  machine.memory.Read(start.Linear(), got);
  EXPECT_EQ(got, (Bytes{0x22, 0x30, 0xFF, 0x87, 0x10, 0x00}));
  EXPECT_EQ(player.song.channelsUsed, 8);
  EXPECT_EQ(player.song.patternBytes, 16u);
  EXPECT_EQ(player.loader.patternWrite, pc::FarPtr::FromLinear(start.Linear() + 6));
  for (const PatternEvent& e : player.rowBuffer) EXPECT_EQ(e, PatternEvent{});
  player.rowBuffer[0].volume = 0x10;
  PackRow(player);
  EXPECT_EQ(player.song.channelsUsed, 8);
}

TEST_F(PackRowTest, SixtyFourEmptyRowsTakeSixtyFourBytes) {
  const pc::FarPtr start = player.loader.patternWrite;
  player.song.patternBytes = 0;
  for (int r = 0; r < 64; ++r) PackRow(player);
  EXPECT_EQ(player.song.patternBytes, 64u);
  EXPECT_EQ(player.loader.patternWrite, (pc::FarPtr{0x2004, 0x0003}));
  EXPECT_EQ(player.loader.patternWrite.Linear(), start.Linear() + 64);
}

}  // namespace
}  // namespace player::load
