#include "pc/gf1/voice.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/gf1/registers.h"

namespace pc::gf1 {
namespace {

struct VoiceSetup {
  const char* what;
  uint8_t control;
  uint8_t volumeControl;
  uint16_t frequency;
};

Voice Make(const VoiceSetup& s) {
  Voice v;
  const uint32_t start = 0x2345, end = 0x2345 + 3000;
  v.Write(kStartAddressHigh, AddressHigh(start));
  v.Write(kStartAddressLow, AddressLow(start));
  v.Write(kEndAddressHigh, AddressHigh(end));
  v.Write(kEndAddressLow, AddressLow(end) | 0x1A0);
  const uint32_t current = (s.control & kVoiceBackward) ? end - 7 : start + 11;
  v.Write(kCurrentAddressHigh, AddressHigh(current));
  v.Write(kCurrentAddressLow, static_cast<uint16_t>(AddressLow(current) | 0x0C0));
  v.Write(kFrequencyControl, s.frequency);
  v.Write(kCurrentVolume, 0x8000);
  v.Write(kVolumeRampRate, 0x3F);
  v.Write(kVolumeRampStart, 0x40);
  v.Write(kVolumeRampEnd, 0xF0);
  v.Write(kPanPosition, 0x0300);
  v.Write(kVolumeControl, static_cast<uint16_t>(s.volumeControl << 8));
  v.Write(kVoiceControl, static_cast<uint16_t>(s.control << 8));
  return v;
}

// Sound memory full of noise, the same for the same seed.
std::vector<uint8_t> NoiseMemory(uint32_t seed) {
  std::vector<uint8_t> dram(kGf1MemorySize);
  for (uint8_t& b : dram) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return dram;
}

// The mixing loops this processor runs.
std::vector<MixPath> PathsHere() {
  std::vector<MixPath> paths = {MixPath::kScalar};
  if (__builtin_cpu_supports("avx2")) paths.push_back(MixPath::kAvx2);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    paths.push_back(MixPath::kAvx512);
  return paths;
}

// A frame depends only on its own position and volume: a voice mixed in pieces, whatever the
// loops and wherever the pieces end, sounds and ends as it does mixed whole.
TEST(Voice, MixedInPiecesItSoundsAsMixedWhole) {
  const std::vector<uint8_t> dram = NoiseMemory(3);
  const VoiceSetup setups[] = {
      {"8-bit forward loop", kVoiceLoop, kRampStop, 1811},
      {"16-bit back and forth", kVoice16Bit | kVoiceLoop | kVoiceBidirectional, kRampStop, 977},
      {"backward, ramping up", kVoiceLoop | kVoiceBackward, kRampUp, 3000},
      {"one shot, ramping down", 0, kRampDown, 20000},
      {"16-bit, a looped ramp", kVoice16Bit | kVoiceLoop, kRampUp | kRampLoop | kRampBidirectional,
       700},
      {"stopped, ramping", kVoiceStop, kRampDown, 1024},
  };
  constexpr size_t kFrames = 3000;
  for (const VoiceSetup& s : setups) {
    for (MixPath path : PathsHere()) {
      Voice whole = Make(s), pieces = Make(s);
      std::vector<int32_t> a(2 * kFrames), b(2 * kFrames);
      whole.Mix(dram.data(), a.data(), kFrames, true, path);
      for (size_t done = 0, n = 1; done < kFrames; done += n, n = n * 7 % 61 + 1) {
        n = std::min(n, kFrames - done);
        pieces.Mix(dram.data(), b.data() + 2 * done, n, true, path);
      }
      EXPECT_EQ(a, b) << s.what << " " << static_cast<int>(path);
      for (uint8_t reg = 0; reg <= kVolumeControl; ++reg)
        EXPECT_EQ(whole.Read(reg), pieces.Read(reg)) << s.what << " register " << int{reg};
    }
  }
}

// The wide loops fetch a block's samples by one load or two when they lie close, else one by
// one: pitches on both sides of each of those limits, every path alike.
TEST(Voice, EveryPathSoundsEveryPitchAlike) {
  const std::vector<uint8_t> dram = NoiseMemory(5);
  const std::vector<MixPath> paths = PathsHere();
  for (uint8_t control :
       {uint8_t{kVoiceLoop}, uint8_t{kVoiceLoop | kVoice16Bit},
        uint8_t{kVoiceLoop | kVoiceBackward}, uint8_t{kVoiceLoop | kVoice16Bit | kVoiceBackward}}) {
    for (uint32_t frequency = 64; frequency < 12000; frequency += 7) {
      std::vector<int32_t> first;
      for (MixPath path : paths) {
        Voice v = Make({"", control, kRampStop, static_cast<uint16_t>(frequency)});
        std::vector<int32_t> out(2 * 400);
        v.Mix(dram.data(), out.data(), 400, true, path);
        if (first.empty()) {
          first = out;
        } else {
          ASSERT_EQ(out, first) << int{control} << " " << frequency << " "
                                << static_cast<int>(path);
        }
      }
    }
  }
}

}  // namespace
}  // namespace pc::gf1
