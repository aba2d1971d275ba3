#include "player/load/byte_reader.h"

#include <gtest/gtest.h>

#include <array>

namespace player::load {
namespace {

TEST(ByteReader, FieldsInBothOrdersAndNothingPastTheEnd) {
  constexpr std::array<uint8_t, 6> bytes = {0x34, 0x12, 0xFF, 0x7F, 'S', 'C'};
  const ByteReader r(bytes);
  EXPECT_EQ(r.size(), 6u);
  EXPECT_EQ(r.U8(0), 0x34);
  EXPECT_EQ(r.S8(2), -1);
  EXPECT_EQ(r.U16(0), 0x1234);
  EXPECT_EQ(r.U16BigEndian(0), 0x3412);
  EXPECT_EQ(r.U32(0), 0x7FFF1234u);
  // A field that runs past the end has zeros there.
  EXPECT_EQ(r.U8(6), 0);
  EXPECT_EQ(r.U16(5), 'C');
  EXPECT_EQ(r.U32(4), 0x4353u);
  EXPECT_EQ(r.U32(0xFFFFFFFE), 0u);
  EXPECT_TRUE(r.Holds(4, "SC"));
  EXPECT_FALSE(r.Holds(4, "SCR"));  // would run past the end
  EXPECT_FALSE(r.Holds(7, ""));
  EXPECT_TRUE(r.Holds(6, ""));
}

}  // namespace
}  // namespace player::load
