#include "pc/gf1/mix.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace pc::gf1 {

template <bool k16Bit>
void MixRun(const VoiceRun& r) {
  int64_t pos = r.pos;
  uint32_t volume = r.volume;
  int32_t* o = r.out;
  for (size_t i = 0; i < r.frames; ++i) {
    int32_t s0, s1;
    FetchPair<k16Bit>(r.mem, static_cast<uint32_t>(pos >> 25), s0, s1);
    const int32_t s = Interpolate(s0, s1, pos);
    o[2 * i] += (s * SideGain(volume, r.panLeft)) >> 15;
    o[2 * i + 1] += (s * SideGain(volume, r.panRight)) >> 15;
    pos += r.step;
    volume = static_cast<uint32_t>(static_cast<int32_t>(volume) + r.rampStep);
  }
}

namespace {

constexpr int32_t kFraction = (1 << 25) - 1;

// The positions of eight frames, exact: each lane's whole sample and 25-bit fraction.
struct Lanes8 {
  __m256i whole, fraction;
};

__attribute__((target("avx2"))) inline __m256i Low32Of64(__m256i a, __m256i b) {
  const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, even),
                            _mm256_permutevar8x32_epi32(b, even), 0xF0);
}

__attribute__((target("avx2"))) inline Lanes8 StartLanes8(int64_t pos, int64_t step) {
  const __m256i p = _mm256_set1_epi64x(pos);
  const __m256i a = _mm256_add_epi64(p, _mm256_setr_epi64x(0, step, 2 * step, 3 * step));
  const __m256i b = _mm256_add_epi64(p, _mm256_setr_epi64x(4 * step, 5 * step, 6 * step, 7 * step));
  const __m256i mask = _mm256_set1_epi64x(kFraction);
  return {Low32Of64(_mm256_srli_epi64(a, 25), _mm256_srli_epi64(b, 25)),
          Low32Of64(_mm256_and_si256(a, mask), _mm256_and_si256(b, mask))};
}

}  // namespace

template <bool k16Bit>
__attribute__((target("avx2"))) size_t MixRunAvx2(const VoiceRun& r) {
  const int64_t step = r.step;
  // A block moves each lane by eight steps: `wholeStep` samples and `fractionStep`, the
  // fraction's carry added.
  const int64_t blockStep = 8 * step;
  const __m256i wholeStep = _mm256_set1_epi32(static_cast<int32_t>(blockStep >> 25));
  const __m256i fractionStep = _mm256_set1_epi32(static_cast<int32_t>(blockStep & kFraction));
  const __m256i fractionMask = _mm256_set1_epi32(kFraction);
  Lanes8 lanes = StartLanes8(r.pos, step);
  // Whether eight frames span few enough samples to come from one 16-byte load.
  const int64_t span = ((7 * (step < 0 ? -step : step)) >> 25) + 2;
  const bool near = k16Bit ? span <= 7 : span <= 15;
  const int64_t reach = std::min<int64_t>(0, 7 * step);  // to the lowest of the eight positions
  int64_t pos = r.pos;
  // The volume of each lane, a ramp's step further each frame.
  const bool ramp = r.rampStep != 0;
  __m256i volume = _mm256_add_epi32(
      _mm256_set1_epi32(static_cast<int32_t>(r.volume)),
      _mm256_mullo_epi32(_mm256_set1_epi32(r.rampStep), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  const __m256i volumeStep = _mm256_set1_epi32(8 * r.rampStep);
  const __m256i panLeft = _mm256_set1_epi32(r.panLeft), panRight = _mm256_set1_epi32(r.panRight);
  // A steady voice's gains, left and right in turn, for each frame's sample taken twice.
  const int32_t gl = SideGain(r.volume, r.panLeft), gr = SideGain(r.volume, r.panRight);
  const __m256i steadyGains = _mm256_setr_epi32(gl, gr, gl, gr, gl, gr, gl, gr);
  const __m256i firstHalf = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i secondHalf = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  // Lanes past a run's end go on ramping beyond the table: they are clamped (and not stored).
  const auto* gainTable = reinterpret_cast<const int*>(kGain.data());
  const __m256i lastGain = _mm256_set1_epi32(4095);
  int32_t* out = r.out;
  for (size_t left = r.frames; left > 0;) {
    const size_t count = std::min<size_t>(left, 8);
    const int32_t lowest = static_cast<int32_t>((pos + reach) >> 25);
    // Weights (16384 - f, f) for the pair (sample, next sample), f the fraction's top 14 bits.
    const __m256i f = _mm256_srli_epi32(lanes.fraction, 11);
    const __m256i weights =
        _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(16384), f), _mm256_slli_epi32(f, 16));
    __m256i pair;
    if constexpr (k16Bit) {
      if (near && Byte16(static_cast<uint32_t>(lowest)) <= kGf1MemorySize - 16) {
        // The eight pairs lie in 16 bytes: one load, spread by a shuffle.
        const __m256i chunk = _mm256_broadcastsi128_si256(_mm_loadu_si128(
            reinterpret_cast<const __m128i*>(r.mem + Byte16(static_cast<uint32_t>(lowest)))));
        const __m256i d2 =
            _mm256_slli_epi32(_mm256_sub_epi32(lanes.whole, _mm256_set1_epi32(lowest)), 1);
        const __m256i ctrl = _mm256_add_epi32(
            _mm256_or_si256(_mm256_or_si256(d2, _mm256_slli_epi32(d2, 8)),
                            _mm256_or_si256(_mm256_slli_epi32(d2, 16), _mm256_slli_epi32(d2, 24))),
            _mm256_set1_epi32(0x03020100));
        pair = _mm256_shuffle_epi8(chunk, ctrl);
      } else {
        const __m256i bytes = _mm256_or_si256(
            _mm256_and_si256(lanes.whole, _mm256_set1_epi32(0xC0000)),
            _mm256_slli_epi32(_mm256_and_si256(lanes.whole, _mm256_set1_epi32(0x1FFFF)), 1));
        pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r.mem), bytes, 1);
      }
    } else if (near && static_cast<uint32_t>(lowest) <= kGf1MemorySize - 16) {
      const __m256i chunk = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.mem + lowest)));
      const __m256i d = _mm256_sub_epi32(lanes.whole, _mm256_set1_epi32(lowest));
      const __m256i ctrl = _mm256_or_si256(
          _mm256_set1_epi32(0x00800080),
          _mm256_or_si256(_mm256_slli_epi32(d, 8),
                          _mm256_slli_epi32(_mm256_add_epi32(d, _mm256_set1_epi32(1)), 24)));
      pair = _mm256_shuffle_epi8(chunk, ctrl);
    } else {
      const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(r.mem), lanes.whole, 1);
      // Bytes 0 and 1 into the high halves of two 16-bit values: the samples times 256.
      const __m256i spread = _mm256_setr_epi8(-128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9,
                                              -128, 12, -128, 13, -128, 0, -128, 1, -128, 4, -128,
                                              5, -128, 8, -128, 9, -128, 12, -128, 13);
      pair = _mm256_shuffle_epi8(w, spread);
    }
    const __m256i s = _mm256_srai_epi32(_mm256_madd_epi16(pair, weights), 14);
    __m256i gainsFirst = steadyGains, gainsSecond = steadyGains;
    if (ramp) {
      // Each frame's gains from its own volume.
      const __m256i g = _mm256_and_si256(
          _mm256_i32gather_epi32(gainTable,
                                 _mm256_min_epu32(_mm256_srli_epi32(volume, 16), lastGain), 2),
          _mm256_set1_epi32(0xFFFF));
      const __m256i l = _mm256_srli_epi32(_mm256_mullo_epi32(g, panLeft), 8);
      const __m256i rr = _mm256_srli_epi32(_mm256_mullo_epi32(g, panRight), 8);
      const __m256i low = _mm256_unpacklo_epi32(l, rr), high = _mm256_unpackhi_epi32(l, rr);
      gainsFirst = _mm256_permute2x128_si256(low, high, 0x20);
      gainsSecond = _mm256_permute2x128_si256(low, high, 0x31);
      volume = _mm256_add_epi32(volume, volumeStep);
    }
    // Frames 0 to 3 and 4 to 7, left and right: the gains are 16-bit, the sample's high half
    // (its sign) meets a zero.
    const __m256i first = _mm256_srai_epi32(
        _mm256_madd_epi16(_mm256_permutevar8x32_epi32(s, firstHalf), gainsFirst), 15);
    const __m256i second = _mm256_srai_epi32(
        _mm256_madd_epi16(_mm256_permutevar8x32_epi32(s, secondHalf), gainsSecond), 15);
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
    // On eight frames: the fraction's carry goes into the whole samples.
    lanes.fraction = _mm256_add_epi32(lanes.fraction, fractionStep);
    lanes.whole = _mm256_add_epi32(_mm256_add_epi32(lanes.whole, wholeStep),
                                   _mm256_srli_epi32(lanes.fraction, 25));
    lanes.fraction = _mm256_and_si256(lanes.fraction, fractionMask);
    pos += blockStep;
    out += 16;
    left -= count;
  }
  return r.frames;
}

// GCC 12 warns of an uninitialised value inside its own AVX-512 header (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// The positions of sixteen frames, exact.
struct Lanes16 {
  __m512i whole, fraction;
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline Lanes16 StartLanes16(int64_t pos,
                                                                                   int64_t step) {
  const __m512i p = _mm512_set1_epi64(pos);
  const __m512i steps =
      _mm512_setr_epi64(0, step, 2 * step, 3 * step, 4 * step, 5 * step, 6 * step, 7 * step);
  const __m512i a = _mm512_add_epi64(p, steps);
  const __m512i b = _mm512_add_epi64(a, _mm512_set1_epi64(8 * step));
  const __m512i mask = _mm512_set1_epi64(kFraction);
  // The low 32 bits of each 64-bit lane, a's then b's.
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  return {_mm512_permutex2var_epi32(_mm512_srli_epi64(a, 25), even, _mm512_srli_epi64(b, 25)),
          _mm512_permutex2var_epi32(_mm512_and_si512(a, mask), even, _mm512_and_si512(b, mask))};
}

}  // namespace

template <bool k16Bit>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t MixRunAvx512(const VoiceRun& r) {
  const int64_t step = r.step;
  const int64_t blockStep = 16 * step;
  const __m512i wholeStep = _mm512_set1_epi32(static_cast<int32_t>(blockStep >> 25));
  const __m512i fractionStep = _mm512_set1_epi32(static_cast<int32_t>(blockStep & kFraction));
  const __m512i fractionMask = _mm512_set1_epi32(kFraction);
  Lanes16 lanes = StartLanes16(r.pos, step);
  // Whether sixteen frames span few enough samples to come from one 64-byte load.
  const int64_t span = ((15 * (step < 0 ? -step : step)) >> 25) + 2;
  const bool near = k16Bit ? span <= 31 : span <= 63;
  const int64_t reach = std::min<int64_t>(0, 15 * step);
  int64_t pos = r.pos;
  const bool ramp = r.rampStep != 0;
  __m512i volume = _mm512_add_epi32(
      _mm512_set1_epi32(static_cast<int32_t>(r.volume)),
      _mm512_mullo_epi32(_mm512_set1_epi32(r.rampStep),
                         _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
  const __m512i volumeStep = _mm512_set1_epi32(16 * r.rampStep);
  const __m512i panLeft = _mm512_set1_epi32(r.panLeft), panRight = _mm512_set1_epi32(r.panRight);
  const int32_t gl = SideGain(r.volume, r.panLeft), gr = SideGain(r.volume, r.panRight);
  const __m512i steadyGains =
      _mm512_setr_epi32(gl, gr, gl, gr, gl, gr, gl, gr, gl, gr, gl, gr, gl, gr, gl, gr);
  const __m512i firstHalf = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
  const __m512i secondHalf =
      _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  const __m512i interleaveFirst =
      _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  const __m512i interleaveSecond =
      _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
  const auto* gainTable = reinterpret_cast<const int*>(kGain.data());
  const __m512i lastGain = _mm512_set1_epi32(4095);
  int32_t* out = r.out;
  for (size_t left = r.frames; left > 0;) {
    const size_t count = std::min<size_t>(left, 16);
    const int32_t lowest = static_cast<int32_t>((pos + reach) >> 25);
    const __m512i f = _mm512_srli_epi32(lanes.fraction, 11);
    const __m512i weights =
        _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(16384), f), _mm512_slli_epi32(f, 16));
    __m512i pair;
    if constexpr (k16Bit) {
      if (near && Byte16(static_cast<uint32_t>(lowest)) <= kGf1MemorySize - 64) {
        // The sixteen pairs lie in 64 bytes: one load, spread by a byte permute.
        const __m512i chunk = _mm512_loadu_si512(r.mem + Byte16(static_cast<uint32_t>(lowest)));
        const __m512i d2 =
            _mm512_slli_epi32(_mm512_sub_epi32(lanes.whole, _mm512_set1_epi32(lowest)), 1);
        const __m512i ctrl = _mm512_add_epi32(
            _mm512_or_si512(_mm512_or_si512(d2, _mm512_slli_epi32(d2, 8)),
                            _mm512_or_si512(_mm512_slli_epi32(d2, 16), _mm512_slli_epi32(d2, 24))),
            _mm512_set1_epi32(0x03020100));
        pair = _mm512_permutexvar_epi8(ctrl, chunk);
      } else {
        const __m512i bytes = _mm512_or_si512(
            _mm512_and_si512(lanes.whole, _mm512_set1_epi32(0xC0000)),
            _mm512_slli_epi32(_mm512_and_si512(lanes.whole, _mm512_set1_epi32(0x1FFFF)), 1));
        pair = _mm512_i32gather_epi32(bytes, r.mem, 1);
      }
    } else if (near && static_cast<uint32_t>(lowest) <= kGf1MemorySize - 64) {
      const __m512i chunk = _mm512_loadu_si512(r.mem + lowest);
      const __m512i d = _mm512_sub_epi32(lanes.whole, _mm512_set1_epi32(lowest));
      // Each lane's bytes 1 and 3: the sample and the next, in the high halves; 0 and 2 zero.
      const __m512i ctrl =
          _mm512_or_si512(_mm512_slli_epi32(d, 8),
                          _mm512_slli_epi32(_mm512_add_epi32(d, _mm512_set1_epi32(1)), 24));
      pair = _mm512_maskz_permutexvar_epi8(0xAAAAAAAAAAAAAAAAull, ctrl, chunk);
    } else {
      const __m512i w = _mm512_i32gather_epi32(lanes.whole, r.mem, 1);
      // Bytes 0 and 1 into the high halves of two 16-bit values: the samples times 256.
      pair = _mm512_maskz_shuffle_epi8(
          0xAAAAAAAAAAAAAAAAull, w,
          _mm512_set4_epi32(0x0D000C00, 0x09000800, 0x05000400, 0x01000000));
    }
    const __m512i s = _mm512_srai_epi32(_mm512_madd_epi16(pair, weights), 14);
    __m512i gainsFirst = steadyGains, gainsSecond = steadyGains;
    if (ramp) {
      const __m512i g = _mm512_and_si512(
          _mm512_i32gather_epi32(_mm512_min_epu32(_mm512_srli_epi32(volume, 16), lastGain),
                                 gainTable, 2),
          _mm512_set1_epi32(0xFFFF));
      const __m512i l = _mm512_srli_epi32(_mm512_mullo_epi32(g, panLeft), 8);
      const __m512i rr = _mm512_srli_epi32(_mm512_mullo_epi32(g, panRight), 8);
      gainsFirst = _mm512_permutex2var_epi32(l, interleaveFirst, rr);
      gainsSecond = _mm512_permutex2var_epi32(l, interleaveSecond, rr);
      volume = _mm512_add_epi32(volume, volumeStep);
    }
    const __m512i first = _mm512_srai_epi32(
        _mm512_madd_epi16(_mm512_permutexvar_epi32(firstHalf, s), gainsFirst), 15);
    const __m512i second = _mm512_srai_epi32(
        _mm512_madd_epi16(_mm512_permutexvar_epi32(secondHalf, s), gainsSecond), 15);
    const uint32_t n = static_cast<uint32_t>(2 * count);
    const __mmask16 m0 = static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1);
    const __mmask16 m1 = static_cast<__mmask16>(n <= 16 ? 0 : (1u << (n - 16)) - 1);
    _mm512_mask_storeu_epi32(out, m0, _mm512_add_epi32(_mm512_maskz_loadu_epi32(m0, out), first));
    _mm512_mask_storeu_epi32(out + 16, m1,
                             _mm512_add_epi32(_mm512_maskz_loadu_epi32(m1, out + 16), second));
    lanes.fraction = _mm512_add_epi32(lanes.fraction, fractionStep);
    lanes.whole = _mm512_add_epi32(_mm512_add_epi32(lanes.whole, wholeStep),
                                   _mm512_srli_epi32(lanes.fraction, 25));
    lanes.fraction = _mm512_and_si512(lanes.fraction, fractionMask);
    pos += blockStep;
    out += 32;
    left -= count;
  }
  return r.frames;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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

template void MixRun<false>(const VoiceRun&);
template void MixRun<true>(const VoiceRun&);
template size_t MixRunAvx2<false>(const VoiceRun&);
template size_t MixRunAvx2<true>(const VoiceRun&);
template size_t MixRunAvx512<false>(const VoiceRun&);
template size_t MixRunAvx512<true>(const VoiceRun&);

}  // namespace pc::gf1
