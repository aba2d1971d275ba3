#include "player/core/packed_row.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace player::core {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Packed(const RowBuffer& row) {
  std::array<uint8_t, kMaxPackedRow> out{};
  const uint32_t n = PackRowBytes(row, out);
  return Bytes(out.begin(), out.begin() + n);
}

TEST(PackRowBytes, EventsAsTheirFlagsSay) {
  struct Case {
    const char* name;
    uint8_t channel;
    PatternEvent event;
    Bytes bytes;
    uint16_t channels;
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
    RowBuffer row{};
    row[c.channel] = c.event;
    EXPECT_EQ(Packed(row), c.bytes);
    EXPECT_EQ(PackedRowSize(row), c.bytes.size());
    EXPECT_EQ(ChannelsWithEvents(row), c.channels);
  }
  RowBuffer two{};
  two[7].volume = 0x10;
  two[2].note = 0x30;
  EXPECT_EQ(Packed(two), (Bytes{0x22, 0x30, 0xFF, 0x87, 0x10, 0x00}));  // in channel order
  RowBuffer full{};
  for (auto& e : full) e = {0x40, 0, 0x0F, 0x06, 0x20};
  EXPECT_EQ(Packed(full).size(), kMaxPackedRow);
}

// The sequencer's reader gives back every event as the loaders packed it, and skips it to the
// same place; bytes past the end read as the row's end.
TEST(PackRowBytes, TheReaderGivesBackWhatTheWriterPacked) {
  RowBuffer row{};
  row[0] = {0x40, 0x00, 0x7F, 0x00, 0xFF};   // note and instrument
  row[1] = {0xFF, 0xFF, 0x0A, 0x00, 0xFF};   // an effect without parameter
  row[4] = {0xFF, 0xFF, 0x7F, 0x12, 0xFF};   // a parameter without effect
  row[9] = {0x4B, 0x07, 0x0A, 0x34, 0x40};   // everything
  row[17] = {0xFE, 0xFF, 0x7F, 0x00, 0x50};  // key off and a volume command
  row[31] = {0xFF, 0xFF, 0x7F, 0x00, 0x00};  // volume 0
  const Bytes bytes = Packed(row);
  RowBuffer read{};
  uint32_t a = 0;
  for (uint8_t flags; (flags = PackedByte(bytes, a++)) != kRowEnd;) {
    const uint8_t c = flags & kChannelBits;
    const uint32_t next = ReadPackedEvent(bytes, a, flags, read[c]);
    EXPECT_EQ(SkipPackedEvent(bytes, a, flags), next) << int(c);
    a = next;
  }
  EXPECT_EQ(a, bytes.size());
  for (size_t c = 0; c < row.size(); ++c) EXPECT_EQ(read[c], row[c]) << c;
  const Bytes cut(bytes.begin(), bytes.begin() + 2);  // a flag byte and half an event
  EXPECT_EQ(PackedByte(cut, 2), kRowEnd);
  PatternEvent e;
  EXPECT_EQ(ReadPackedEvent(cut, 1, cut[0], e), 3u);
  EXPECT_EQ(e.note, 0x40);
  EXPECT_EQ(e.instrument, 0x00);
}

}  // namespace
}  // namespace player::core
