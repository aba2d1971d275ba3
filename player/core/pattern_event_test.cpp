#include "player/core/pattern_event.h"

#include <gtest/gtest.h>

namespace player::core {
namespace {

TEST(DecodeVolumeColumn, EveryByteToItsCommand) {
  using enum VolumeCommand;
  struct Case {
    uint8_t packed;
    VolumeColumn column;
  };
  for (const Case& c : {Case{0x00, {kSetVolume, 0}},
                        {0x40, {kSetVolume, 64}},
                        {0x41, {kNone, 0}},
                        {0x4F, {kNone, 0}},
                        {0x50, {kSlideDown, 0}},
                        {0x5A, {kSlideDown, 10}},
                        {0x63, {kSlideUp, 3}},
                        {0x7F, {kFineDown, 15}},
                        {0x81, {kFineUp, 1}},
                        {0x92, {kVibratoSpeed, 2}},
                        {0xA8, {kVibrato, 8}},
                        {0xBC, {kSetPan, 12}},
                        {0xC4, {kPanSlideLeft, 4}},
                        {0xD5, {kPanSlideRight, 5}},
                        {0xEF, {kTonePorta, 15}},
                        {0xF0, {kNone, 0}},
                        {0xFF, {kNone, 0}}})
    EXPECT_EQ(DecodeVolumeColumn(c.packed), c.column) << std::hex << int{c.packed};
}

}  // namespace
}  // namespace player::core
