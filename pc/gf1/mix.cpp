#include "pc/gf1/mix.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace pc::gf1 {

template <bool k16Bit>
void MixConstant(const uint8_t* __restrict mem, int32_t* __restrict o, size_t run, int64_t pos,
                 int64_t step, int32_t gl, int32_t gr) {
  for (size_t i = 0; i < run; ++i) {
    const int32_t frac = static_cast<int32_t>((pos >> 10) & 0x7FFF);
    int32_t s0, s1;
    FetchPair<k16Bit>(mem, static_cast<uint32_t>(pos >> 25), s0, s1);
    const int32_t f = frac >> 1;  // a 14-bit fraction, as the eight-frame path weighs the pair
    const int32_t s = s0 + (((s1 - s0) * f) >> 14);
    o[2 * i] += (s * gl) >> 15;
    o[2 * i + 1] += (s * gr) >> 15;
    pos += step;
  }
}

template <bool k16Bit>
__attribute__((target("avx2"))) size_t MixConstantAvx2(const uint8_t* mem, int32_t* o, size_t run,
                                                       int64_t pos, int64_t step, int32_t gl,
                                                       int32_t gr) {
  const int32_t step15 = static_cast<int32_t>(step >> 10);
  const __m256i lanes =
      _mm256_mullo_epi32(_mm256_set1_epi32(step15), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  // Gains as 16-bit multipliers of the low half (the high half, the sign, times 0), left and
  // right in turn, for each frame's sample taken twice.
  const __m256i gains = _mm256_setr_epi32(gl & 0xFFFF, gr & 0xFFFF, gl & 0xFFFF, gr & 0xFFFF,
                                          gl & 0xFFFF, gr & 0xFFFF, gl & 0xFFFF, gr & 0xFFFF);
  const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  const __m256i fracMask = _mm256_set1_epi32(0x7FFF);
  // Whether eight frames span few enough samples to come from one 16-byte load.
  const int32_t span = ((7 * (step15 < 0 ? -step15 : step15)) >> 15) + 2;
  const bool near = k16Bit ? span <= 7 : span <= 15;
  const int32_t reach = std::min(0, 7 * step15);  // to the lowest of the eight positions
  // Eight frames from `pos`, the first `count` of them added to `out`.
  auto block = [&](int32_t * out, size_t count) __attribute__((target("avx2"))) {
    const int32_t a0 = static_cast<int32_t>(pos >> 25);
    const int32_t r0 = static_cast<int32_t>((pos >> 10) & 0x7FFF);
    const __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(r0), lanes);
    const __m256i whole = _mm256_srai_epi32(rel, 15);  // samples on from a0
    const int32_t lowest = (r0 + reach) >> 15;
    const int32_t base = a0 + lowest;
    // Weights (16384 - f, f) for the pair (sample, next sample), 14-bit fraction.
    const __m256i f = _mm256_srli_epi32(_mm256_and_si256(rel, fracMask), 1);
    const __m256i weights =
        _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(16384), f), _mm256_slli_epi32(f, 16));
    __m256i pair;
    if constexpr (k16Bit) {
      if (near && static_cast<uint32_t>(base) <= kGf1MemorySize - 16) {
        // The eight pairs lie in 16 bytes: one load, spread by a shuffle.
        const __m256i chunk = _mm256_broadcastsi128_si256(_mm_loadu_si128(
            reinterpret_cast<const __m128i*>(mem + Byte16(static_cast<uint32_t>(base)))));
        const __m256i d2 = _mm256_slli_epi32(_mm256_sub_epi32(whole, _mm256_set1_epi32(lowest)), 1);
        const __m256i ctrl = _mm256_add_epi32(
            _mm256_or_si256(_mm256_or_si256(d2, _mm256_slli_epi32(d2, 8)),
                            _mm256_or_si256(_mm256_slli_epi32(d2, 16), _mm256_slli_epi32(d2, 24))),
            _mm256_set1_epi32(0x03020100));
        pair = _mm256_shuffle_epi8(chunk, ctrl);
      } else {
        const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(a0), whole);
        const __m256i bytes = _mm256_or_si256(
            _mm256_and_si256(idx, _mm256_set1_epi32(0xC0000)),
            _mm256_slli_epi32(_mm256_and_si256(idx, _mm256_set1_epi32(0x1FFFF)), 1));
        pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), bytes, 1);
      }
    } else if (near && static_cast<uint32_t>(base) <= kGf1MemorySize - 16) {
      const __m256i chunk = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + base)));
      const __m256i d = _mm256_sub_epi32(whole, _mm256_set1_epi32(lowest));
      const __m256i ctrl = _mm256_or_si256(
          _mm256_set1_epi32(0x00800080),
          _mm256_or_si256(_mm256_slli_epi32(d, 8),
                          _mm256_slli_epi32(_mm256_add_epi32(d, _mm256_set1_epi32(1)), 24)));
      pair = _mm256_shuffle_epi8(chunk, ctrl);
    } else {
      const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(a0), whole);
      const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), idx, 1);
      // Bytes 0 and 1 into the high halves of two 16-bit values: the samples times 256.
      const __m256i spread = _mm256_setr_epi8(-128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9,
                                              -128, 12, -128, 13, -128, 0, -128, 1, -128, 4, -128,
                                              5, -128, 8, -128, 9, -128, 12, -128, 13);
      pair = _mm256_shuffle_epi8(w, spread);
    }
    const __m256i s = _mm256_srai_epi32(_mm256_madd_epi16(pair, weights), 14);
    // Frames 0 to 3 and 4 to 7, left and right.
    const __m256i first =
        _mm256_srai_epi32(_mm256_madd_epi16(_mm256_permutevar8x32_epi32(s, firstHalf), gains), 15);
    const __m256i second =
        _mm256_srai_epi32(_mm256_madd_epi16(_mm256_permutevar8x32_epi32(s, secondHalf), gains), 15);
    auto* o8 = reinterpret_cast<__m256i*>(out);
    if (count == 8) {
      _mm256_storeu_si256(o8, _mm256_add_epi32(_mm256_loadu_si256(o8), first));
      _mm256_storeu_si256(o8 + 1, _mm256_add_epi32(_mm256_loadu_si256(o8 + 1), second));
    } else {  // the last frames of the run: only those are touched
      const __m256i ints = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
      const int32_t n = static_cast<int32_t>(count);
      const __m256i m0 = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * n), ints);
      const __m256i m1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * n - 8), ints);
      int* p = reinterpret_cast<int*>(out);
      _mm256_maskstore_epi32(p, m0, _mm256_add_epi32(_mm256_maskload_epi32(p, m0), first));
      _mm256_maskstore_epi32(p + 8, m1, _mm256_add_epi32(_mm256_maskload_epi32(p + 8, m1), second));
    }
    pos += 8 * step;
  };
  const size_t whole = run / 8;
  for (size_t b = 0; b < whole; ++b) block(o + 16 * b, 8);
  if (run % 8 != 0) block(o + 16 * whole, run % 8);
  return run;
}

void Resample(const int32_t* __restrict card, int32_t* __restrict o, size_t frames, int64_t pos,
              int64_t step) {
  // In floats as the wide path computes it, so both give the same frames.
  for (size_t i = 0; i < frames; ++i) {
    const int32_t* f = card + 2 * (pos >> 32);
    const float w =
        static_cast<float>(static_cast<int32_t>((pos & 0xFFFFFFFF) >> 8)) * (1.0f / 16777216.0f);
    for (int side = 0; side < 2; ++side) {
      const float a = static_cast<float>(f[side]), b = static_cast<float>(f[2 + side]);
      o[2 * i + side] += static_cast<int32_t>(std::lrint(a + (b - a) * w));
    }
    pos += step;
  }
}

__attribute__((target("avx2"))) size_t ResampleAvx2(const int32_t* card, int32_t* o, size_t frames,
                                                    int64_t pos, int64_t step) {
  const size_t blocks = frames / 4;
  const auto* pairs = reinterpret_cast<const long long*>(card);
  __m256i p = _mm256_setr_epi64x(pos, pos + step, pos + 2 * step, pos + 3 * step);
  const __m256i step4 = _mm256_set1_epi64x(4 * step);
  const __m256 scale = _mm256_set1_ps(1.0f / 16777216.0f);
  for (size_t b = 0; b < blocks; ++b) {
    const __m256i idx = _mm256_srli_epi64(p, 32);
    const __m256 a = _mm256_cvtepi32_ps(_mm256_i64gather_epi64(pairs, idx, 8));
    const __m256 next = _mm256_cvtepi32_ps(_mm256_i64gather_epi64(pairs + 1, idx, 8));
    // The fraction's top 24 bits, once for each side.
    const __m256 w = _mm256_mul_ps(
        _mm256_cvtepi32_ps(_mm256_shuffle_epi32(_mm256_srli_epi32(p, 8), 0xA0)), scale);
    const __m256i v =
        _mm256_cvtps_epi32(_mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(next, a), w)));
    __m256i* out = reinterpret_cast<__m256i*>(o + 8 * b);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), v));
    p = _mm256_add_epi64(p, step4);
  }
  return 4 * blocks;
}

template void MixConstant<false>(const uint8_t*, int32_t*, size_t, int64_t, int64_t, int32_t,
                                 int32_t);
template void MixConstant<true>(const uint8_t*, int32_t*, size_t, int64_t, int64_t, int32_t,
                                int32_t);
template size_t MixConstantAvx2<false>(const uint8_t*, int32_t*, size_t, int64_t, int64_t, int32_t,
                                       int32_t);
template size_t MixConstantAvx2<true>(const uint8_t*, int32_t*, size_t, int64_t, int64_t, int32_t,
                                      int32_t);

}  // namespace pc::gf1
