#pragma once
// The GF1's inner mixing loops: one voice over a run of card frames, its volume steady or
// ramping, added into the card's frames; and the card's frames resampled to the host's. One
// frame at a time, eight at a time where the processor has AVX2, sixteen where it has
// AVX-512, every path with the same output. Loops, ramps and boundaries are the voice's
// (voice.cpp).
//
// Every path sounds a frame by one rule: at position p (in 2^-25 samples, the sample address
// << 25), the sample at p's address and the one after it (so the guard behind a sample's end
// is heard), weighed by the top 14 bits of p's 25-bit fraction; then the gain of the frame's
// volume times each side's pan, 1/32768 units. Runs may split anywhere: a frame depends only
// on its own position and volume.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/gf1/registers.h"

namespace pc::gf1 {

inline constexpr uint32_t kDramMask = kGf1MemorySize - 1;

// Linear gain of a 12-bit volume, 1/32768 units: 6 dB per exponent step (top 4 bits), the
// mantissa linear within a step; 0xFFF is 6 dB below full scale. Two entries over, so a wide
// gather of a 16-bit entry as 32 bits stays inside the table.
inline constexpr std::array<uint16_t, 4098> kGain = [] {
  std::array<uint16_t, 4098> g{};
  for (uint32_t v = 0; v < 4096; ++v) {
    const uint64_t linear = (256ull + (v & 0xFF)) << (v >> 8);  // up to 511 << 15
    g[v] = static_cast<uint16_t>(linear * 16384 / (511ull << 15));
  }
  return g;
}();

// Pan: linear between the sides, 1/256 units.
inline constexpr std::array<uint16_t, 16> kPanLeft = [] {
  std::array<uint16_t, 16> p{};
  for (uint32_t i = 0; i < 16; ++i) p[i] = static_cast<uint16_t>((15 - i) * 256 / 15);
  return p;
}();
inline constexpr std::array<uint16_t, 16> kPanRight = [] {
  std::array<uint16_t, 16> p{};
  for (uint32_t i = 0; i < 16; ++i) p[i] = static_cast<uint16_t>(i * 256 / 15);
  return p;
}();

// A side's gain: the volume's times the pan's.
inline int32_t SideGain(uint32_t volume, int32_t pan) {
  return (kGain[volume >> 16] * pan) >> 8;
}

// Byte address of sample i of a 16-bit voice: the bank bits kept, the offset doubled.
inline uint32_t Byte16(uint32_t i) {
  return ((i & 0xC0000) | ((i & 0x1FFFF) << 1)) & kDramMask;
}

// The sample at address `a` and the one after it, at 16-bit scale.
template <bool k16Bit>
inline void FetchPair(const uint8_t* __restrict mem, uint32_t a, int32_t& s0, int32_t& s1) {
  if constexpr (k16Bit) {
    const uint32_t b0 = Byte16(a), b1 = Byte16(a + 1);
    s0 = static_cast<int16_t>(mem[b0] | (mem[b0 + 1] << 8));
    s1 = static_cast<int16_t>(mem[b1] | (mem[b1 + 1] << 8));
  } else {
    s0 = static_cast<int8_t>(mem[a & kDramMask]) * 256;
    s1 = static_cast<int8_t>(mem[(a + 1) & kDramMask]) * 256;
  }
}

// The rule: the pair weighed by the top 14 bits of the position's fraction.
inline int32_t Interpolate(int32_t s0, int32_t s1, int64_t pos) {
  const int32_t f = static_cast<int32_t>((pos >> 11) & 0x3FFF);
  return s0 + (((s1 - s0) * f) >> 14);
}

// One voice's run: `frames` frames from `pos`, `step` further each frame (negative: the
// address decreases), at `volume` (12 bits << 16) changing by `rampStep` a frame, panned
// by (left, right) in 1/256.
struct VoiceRun {
  const uint8_t* mem;
  int32_t* out;
  size_t frames;
  int64_t pos, step;
  uint32_t volume;
  int32_t rampStep;
  int32_t panLeft, panRight;
};

// The run one frame at a time.
template <bool k16Bit>
void MixRun(const VoiceRun& r);

// Whether a run of `frames` frames reads only whole 4-byte groups inside memory, with each
// 16-bit sample's successor right behind it: then the wide loops may take it.
template <bool k16Bit>
inline bool InsideMemory(int64_t pos, int64_t step, size_t frames) {
  const int64_t last = pos + step * static_cast<int64_t>(frames - 1);
  const int64_t lo = std::min(pos, last) >> 25, hi = std::max(pos, last) >> 25;
  if (lo < 0 || step > (int64_t{1} << 40) || step < -(int64_t{1} << 40)) return false;
  if constexpr (k16Bit) {
    return (lo >> 17) == (hi >> 17) && (hi & 0x1FFFF) < 0x1FFFF && hi < kGf1MemorySize;
  } else {
    return hi <= static_cast<int64_t>(kGf1MemorySize) - 4;
  }
}

// The run eight or sixteen frames at a time (the last block in part), for runs inside memory
// (InsideMemory over the frames rounded up to whole blocks); returns the frames done.
template <bool k16Bit>
__attribute__((target("avx2"))) size_t MixRunAvx2(const VoiceRun& r);
template <bool k16Bit>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t MixRunAvx512(const VoiceRun& r);

// Host frames from card frames (stereo, from `card`): each reads the frame at position
// `pos` (in 2^-32 frames) and the next, weighed by the fraction, and is added to `out`; `pos`
// moves on by `step` a frame. Eight frames of the output at a time where AVX2 allows.
void Resample(const int32_t* card, int32_t* out, size_t frames, int64_t pos, int64_t step);
__attribute__((target("avx2"))) size_t ResampleAvx2(const int32_t* card, int32_t* out,
                                                    size_t frames, int64_t pos, int64_t step);

}  // namespace pc::gf1
