#pragma once
// The GF1's inner mixing loops: one voice at a constant volume added into a run of card frames,
// linearly interpolated between each sample and the next, one frame at a time or, where the
// processor has AVX2, eight at a time; and the card frames resampled to the host's. Loops,
// ramps and boundaries are the voice's (voice.cpp).
//
// Positions and steps are in 2^-25 samples (the sample address << 25); gains are 1/32768 per
// side; frames are interleaved left, right.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pc/gf1/registers.h"

namespace pc::gf1 {

inline constexpr uint32_t kDramMask = kGf1MemorySize - 1;

// Byte address of sample i of a 16-bit voice: the bank bits kept, the offset doubled.
inline uint32_t Byte16(uint32_t i) {
  return ((i & 0xC0000) | ((i & 0x1FFFF) << 1)) & kDramMask;
}

// The sample at address `a` and the one after it (which the interpolation reads, so the guard
// behind a sample's end is heard), at 16-bit scale.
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

// One voice at a constant volume over `run` frames, added to `out`.
template <bool k16Bit>
void MixConstant(const uint8_t* mem, int32_t* out, size_t run, int64_t pos, int64_t step,
                 int32_t gl, int32_t gr);

// Whether a run reads only whole 4-byte groups inside memory, with each 16-bit sample's
// successor right behind it: then the eight-frame loop may take it.
template <bool k16Bit>
inline bool InsideMemory(int64_t pos, int64_t step, size_t run) {
  const int64_t last = pos + step * static_cast<int64_t>(run - 1);
  const int64_t lo = std::min(pos, last) >> 25, hi = std::max(pos, last) >> 25;
  if (lo < 0 || step > (int64_t{1} << 40)) return false;
  if constexpr (k16Bit) {
    return (lo >> 17) == (hi >> 17) && (hi & 0x1FFFF) < 0x1FFFF && hi < kGf1MemorySize;
  } else {
    return hi <= static_cast<int64_t>(kGf1MemorySize) - 4;
  }
}

// MixConstant eight frames at a time (the last eight in part); returns the frames done.
template <bool k16Bit>
__attribute__((target("avx2"))) size_t MixConstantAvx2(const uint8_t* mem, int32_t* out, size_t run,
                                                       int64_t pos, int64_t step, int32_t gl,
                                                       int32_t gr);

// Host frames from card frames (stereo, from `card`): each reads the frame at position
// `pos` (in 2^-32 frames) and the next, weighed by the fraction, and is added to `out`; `pos`
// moves on by `step` a frame. Eight frames of the output at a time where AVX2 allows.
void Resample(const int32_t* card, int32_t* out, size_t frames, int64_t pos, int64_t step);
__attribute__((target("avx2"))) size_t ResampleAvx2(const int32_t* card, int32_t* out,
                                                    size_t frames, int64_t pos, int64_t step);

}  // namespace pc::gf1
