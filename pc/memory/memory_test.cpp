#include "pc/memory/memory.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(Memory, FarPointersNormaliseAndWrap) {
  EXPECT_EQ((FarPtr{0x1234, 0x0025}.Normalised()), (FarPtr{0x1236, 0x0005}));
  EXPECT_EQ((FarPtr{0xB800, 0x00A0}.Linear()), 0xB80A0u);
  EXPECT_EQ((FarPtr{0xFFFF, 0x0010}.Linear()), 0x00000u);  // A20 off
  Memory m;
  m.Write32(0xFFFFE, 0x11223344);
  EXPECT_EQ(m.Read8(0xFFFFE), 0x44);
  EXPECT_EQ(m.Read8(0x00001), 0x11);
  RecordView v(&m, 0x1000);
  v.SetU16(2, 0xABCD);
  EXPECT_EQ(m.Read8(0x1002), 0xCD);
  EXPECT_EQ(v.U16(2), 0xABCD);
}

}  // namespace
}  // namespace pc
