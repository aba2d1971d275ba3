#include "pc/gf1/gf1.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pc/gf1/card_rig_test.h"

namespace pc::gf1 {
namespace {

// Voices of every kind over noise, steady and ramping, mixed by the loops of `path`.
std::vector<int32_t> Render(MixPath path, uint8_t voices = 16) {
  CardRig r;
  Machine& m = *r.machine;
  m.gf1.UseMixPath(path);
  uint32_t seed = 7;
  for (uint8_t& b : m.gf1.memory()) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 24);
  }
  r.Reg8(kActiveVoices, static_cast<uint8_t>(0xC0 + voices - 1));
  for (uint8_t v = 0; v < voices; ++v) {
    r.Select(v);
    const uint32_t start = 0x10000u * v + 0x123 * v;
    r.Address(kCurrentAddressHigh, start + 0x400);
    r.Address(kStartAddressHigh, start);
    r.Address(kEndAddressHigh, start + 0x800 + 13 * v);
    // Up to several samples a frame.
    r.Reg16(kFrequencyControl, static_cast<uint16_t>(100 + 701 * v));
    r.Reg16(kCurrentVolume, static_cast<uint16_t>(0xC000 + 0x300 * v));
    r.Reg8(kPanPosition, v);
    // Every third voice ramps: slowly up, looped down, back and forth.
    r.Reg8(kVolumeRampRate, static_cast<uint8_t>(0x40 * (v % 4) + 1 + v));
    r.Reg8(kVolumeRampStart, 0x40);
    r.Reg8(kVolumeRampEnd, 0xE0);
    constexpr uint8_t kRamps[3] = {kRampStop, kRampUp, kRampDown | kRampLoop | kRampBidirectional};
    r.Reg8(kVolumeControl, v % 3 == 0 ? kRampStop : kRamps[v % 3]);
    r.Reg8(kVoiceControl,
           static_cast<uint8_t>(((v & 1) ? kVoiceLoop | kVoiceBidirectional : kVoiceLoop) |
                                ((v & 2) ? kVoice16Bit : 0) | ((v & 4) ? kVoiceBackward : 0)));
  }
  std::vector<int32_t> out(2 * 4410, 0);
  m.gf1.Mix(out.data(), 4410, 0, 44100);
  return out;
}

// One rule sounds every frame, whichever loops mix it: the frames are the same.
TEST(Gf1, EveryMixingPathGivesTheSameFrames) {
  for (uint8_t voices : {14, 16, 32}) {
    const auto narrow = Render(MixPath::kScalar, voices);
    int32_t peak = 0;
    for (int32_t v : narrow) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 5000) << int{voices};
    for (MixPath path : {MixPath::kAvx2, MixPath::kAvx512})
      EXPECT_EQ(Render(path, voices), narrow) << int{voices} << " " << static_cast<int>(path);
  }
}

TEST(Gf1, DramThroughTheIoAddress) {
  CardRig r;
  r.Reg16(kDramAddressLow, 0x2345);
  r.Reg8(kDramAddressHigh, 0x0F);
  r.bus.Out8(r.Port(kDramData), 0x5A);
  EXPECT_EQ(r.machine->gf1.memory()[0xF2345], 0x5A);
  EXPECT_EQ(r.bus.In8(r.Port(kDramData)), 0x5A);
}

}  // namespace
}  // namespace pc::gf1
