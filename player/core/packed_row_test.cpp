#include "player/core/packed_row.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine/machine.h"
#include "player/player.h"

namespace player::core {
namespace {

using load::PatternEvent;
using load::RowBuffer;

using Bytes = std::vector<uint8_t>;

class PackRowTest : public ::testing::Test {
 protected:
  PackRowTest() : player(machine.facade()) { player.loader.patternWrite = {0x2000, 0x0003}; }
  pc::Machine machine;
  Player player;
};

TEST_F(PackRowTest, PacksEventsAsTheirFlagsSay) {
  struct Case {
    const char* name;
    uint8_t channel;
    PatternEvent event;
    Bytes bytes;
    uint16_t channelsUsed;
  };
  const Case cases[] = {
      {"empty row", 0, {}, {0x00}, 0},
      {"volume only", 0, {0xFF, 0xFF, 0x7F, 0x00, 0x20}, {0x80, 0x20, 0x00}, 1},
      {"note without instrument", 3, {0x40, 0xFF, 0x7F, 0x00, 0xFF}, {0x23, 0x40, 0xFF, 0x00}, 4},
      {"instrument without note", 1, {0xFF, 0x02, 0x7F, 0x00, 0xFF}, {0x21, 0xFF, 0x02, 0x00}, 2},
      {"parameter without effect", 1, {0xFF, 0xFF, 0x7F, 0x12, 0xFF}, {0x41, 0xFF, 0x12, 0x00}, 2},
      {"effect without parameter", 2, {0xFF, 0xFF, 0x05, 0x00, 0xFF}, {0x42, 0x05, 0x00}, 3},
      {"everything",
       31,
       {0x4B, 0x07, 0x0A, 0x34, 0x40},
       {0xFF, 0x4B, 0x07, 0x8A, 0x34, 0x40, 0x00},
       32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    player.song.channelsUsed = 0;
    player.song.patternBytes = 10;
    const pc::FarPtr start = player.loader.patternWrite;
    player.rowBuffer[c.channel] = c.event;
    EXPECT_EQ(PackedRowSize(player.rowBuffer), c.bytes.size());
    EXPECT_EQ(PackRow(player), c.bytes.size());
    Bytes got(c.bytes.size());
    machine.memory.Read(start.Linear(), got);
    EXPECT_EQ(got, c.bytes);
    EXPECT_EQ(player.song.channelsUsed, c.channelsUsed);
    EXPECT_EQ(player.song.patternBytes, 10 + c.bytes.size());
    EXPECT_EQ(player.loader.patternWrite,
              pc::FarPtr::FromLinear(start.Linear() + static_cast<uint32_t>(c.bytes.size())));
    for (const PatternEvent& e : player.rowBuffer) EXPECT_EQ(e, PatternEvent{});
  }
}

TEST_F(PackRowTest, EventsInChannelOrderAndChannelsUsedOnlyGrows) {
  player.song.channelsUsed = 9;
  player.rowBuffer[7].volume = 0x10;
  player.rowBuffer[2].note = 0x30;
  const pc::FarPtr start = player.loader.patternWrite;
  PackRow(player);
  Bytes got(6);
  machine.memory.Read(start.Linear(), got);
  EXPECT_EQ(got, (Bytes{0x22, 0x30, 0xFF, 0x87, 0x10, 0x00}));
  EXPECT_EQ(player.song.channelsUsed, 9);
}

// The sequencer's reader gives back every event as the loaders packed it, and skips it to the
// same place.
TEST_F(PackRowTest, TheReaderGivesBackWhatTheWriterPacked) {
  RowBuffer row{};
  row[0] = {0x40, 0x00, 0x7F, 0x00, 0xFF};   // note and instrument
  row[1] = {0xFF, 0xFF, 0x0A, 0x00, 0xFF};   // an effect without parameter
  row[4] = {0xFF, 0xFF, 0x7F, 0x12, 0xFF};   // a parameter without effect
  row[9] = {0x4B, 0x07, 0x0A, 0x34, 0x40};   // everything
  row[17] = {0xFE, 0xFF, 0x7F, 0x00, 0x50};  // key off and a volume command
  row[31] = {0xFF, 0xFF, 0x7F, 0x00, 0x00};  // volume 0
  player.rowBuffer = row;
  const uint32_t size = PackedRowSize(player.rowBuffer);
  const uint32_t start = player.loader.patternWrite.Linear();
  ASSERT_EQ(PackRow(player), size);
  RowBuffer read{};
  uint32_t a = start;
  for (uint8_t flags; (flags = machine.memory.Read8(a++)) != kRowEnd;) {
    const uint8_t c = flags & kChannelBits;
    const uint32_t next = ReadPackedEvent(machine.memory, a, flags, read[c]);
    EXPECT_EQ(SkipPackedEvent(machine.memory, a, flags), next) << int(c);
    a = next;
  }
  EXPECT_EQ(a - start, size);
  for (size_t c = 0; c < row.size(); ++c) EXPECT_EQ(read[c], row[c]) << c;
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
}  // namespace player::core
