#include "pc/gf1/mix.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace pc::gf1 {

template <bool k16Bit>
void MixRun(const VoiceRun& r) {
  const uint8_t* mem = r.mem;
  int32_t* o = r.out;
  int64_t pos = r.pos;
  if (r.rampStep == 0) {
    const int32_t gl = SideGain(r.volume, r.panLeft), gr = SideGain(r.volume, r.panRight);
    for (size_t i = 0; i < r.frames; ++i, pos += r.step) {
      int32_t s0, s1;
      FetchPair<k16Bit>(mem, static_cast<uint32_t>(pos >> 25), s0, s1);
      const int32_t s = Interpolate(s0, s1, pos);
      o[2 * i] += (s * gl) >> 15;
      o[2 * i + 1] += (s * gr) >> 15;
    }
    return;
  }
  uint32_t volume = r.volume;
  for (size_t i = 0; i < r.frames; ++i, pos += r.step) {
    int32_t s0, s1;
    FetchPair<k16Bit>(mem, static_cast<uint32_t>(pos >> 25), s0, s1);
    const int32_t s = Interpolate(s0, s1, pos);
    o[2 * i] += (s * SideGain(volume, r.panLeft)) >> 15;
    o[2 * i + 1] += (s * SideGain(volume, r.panRight)) >> 15;
    volume = static_cast<uint32_t>(static_cast<int32_t>(volume) + r.rampStep);
  }
}

namespace {

constexpr int32_t kFraction = (1 << 25) - 1;

// How the wide loops find a block's positions. Most steps are small enough that every lane's
// position, counted from the whole sample under the block's first, fits 32 bits exactly: one
// add a block. Larger steps keep each lane's whole sample and fraction apart, the fraction's
// carry added at each block.
constexpr int64_t kRelativeReach = (int64_t{1} << 31) - (int64_t{1} << 26);

// ---- Eight frames at a time (AVX2) ----

#define AVX2 __attribute__((target("avx2")))

// Weights (16384 - f, f) for the pair (sample, next sample), f the top 14 bits of the 25-bit
// fraction in each lane's low bits.
AVX2 inline __m256i Weights8(__m256i fraction) {
  const __m256i f = _mm256_and_si256(_mm256_srli_epi32(fraction, 11), _mm256_set1_epi32(0x3FFF));
  return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(16384), f), _mm256_slli_epi32(f, 16));
}

// Each lane's pair (sample, next) as two 16-bit values (8-bit data times 256): lane i's
// sample is a0 + whole[i]. `near`: the eight pairs lie in the 16 bytes from the lowest lane's,
// `lowest` samples from a0, and one load serves them all (inside memory: the run's checked).
template <bool k16Bit>
AVX2 inline __m256i Pairs8(const uint8_t* mem, int32_t a0, __m256i whole, int32_t lowest,
                           bool near) {
  const int32_t first = a0 + lowest;
  if constexpr (k16Bit) {
    if (near) {
      const __m256i chunk = _mm256_broadcastsi128_si256(_mm_loadu_si128(
          reinterpret_cast<const __m128i*>(mem + Byte16(static_cast<uint32_t>(first)))));
      // Bytes 2d to 2d + 3 of the chunk, d the lane's sample from the lowest.
      const __m256i ctrl =
          _mm256_add_epi32(_mm256_mullo_epi32(whole, _mm256_set1_epi32(0x02020202)),
                           _mm256_set1_epi32(0x03020100 - lowest * 0x02020202));
      return _mm256_shuffle_epi8(chunk, ctrl);
    }
    const __m256i a = _mm256_add_epi32(whole, _mm256_set1_epi32(a0));
    const __m256i bytes =
        _mm256_or_si256(_mm256_and_si256(a, _mm256_set1_epi32(0xC0000)),
                        _mm256_slli_epi32(_mm256_and_si256(a, _mm256_set1_epi32(0x1FFFF)), 1));
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), bytes, 1);
  } else {
    if (near) {
      const __m256i chunk = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + first)));
      // Bytes d and d + 1 of the chunk into the lane's bytes 1 and 3; 0 and 2 zero.
      const __m256i ctrl =
          _mm256_add_epi32(_mm256_mullo_epi32(whole, _mm256_set1_epi32(0x01000100)),
                           _mm256_set1_epi32(0x01800080 - lowest * 0x01000100));
      return _mm256_shuffle_epi8(chunk, ctrl);
    }
    const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem),
                                             _mm256_add_epi32(whole, _mm256_set1_epi32(a0)), 1);
    // Bytes 0 and 1 into the high halves of two 16-bit values: the samples times 256.
    const __m256i spread =
        _mm256_setr_epi8(-128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13,
                         -128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13);
    return _mm256_shuffle_epi8(w, spread);
  }
}

// The gains of eight frames, left and right in turn, frames 0 to 3 and 4 to 7.
struct Gains8 {
  __m256i first, second;
};

// A ramp across eight lanes: each lane's volume, the move over a block, the pan.
struct Ramp8 {
  __m256i volume, step, panLeft, panRight;
};

// A ramp's: each frame's from its own volume. Lanes past a run's end go on ramping beyond the
// table: they are clamped (and never stored).
AVX2 inline Gains8 RampGains8(__m256i volume, __m256i panLeft, __m256i panRight) {
  const __m256i index = _mm256_min_epu32(_mm256_srli_epi32(volume, 16), _mm256_set1_epi32(4095));
  const __m256i g =
      _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(kGain.data()), index, 2),
                       _mm256_set1_epi32(0xFFFF));
  const __m256i l = _mm256_srli_epi32(_mm256_mullo_epi32(g, panLeft), 8);
  const __m256i r = _mm256_srli_epi32(_mm256_mullo_epi32(g, panRight), 8);
  const __m256i low = _mm256_unpacklo_epi32(l, r), high = _mm256_unpackhi_epi32(l, r);
  return {_mm256_permute2x128_si256(low, high, 0x20), _mm256_permute2x128_si256(low, high, 0x31)};
}

// Adds the eight weighed pairs' frames to `out`, the first `count` of them (8: all). The gains
// are 16-bit; the sample's high half (its sign) meets a zero.
AVX2 inline void Add8(int32_t* out, __m256i pair, __m256i weights, const Gains8& g, size_t count) {
  const __m256i s = _mm256_srai_epi32(_mm256_madd_epi16(pair, weights), 14);
  const __m256i first = _mm256_srai_epi32(
      _mm256_madd_epi16(_mm256_permutevar8x32_epi32(s, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3)),
                        g.first),
      15);
  const __m256i second = _mm256_srai_epi32(
      _mm256_madd_epi16(_mm256_permutevar8x32_epi32(s, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7)),
                        g.second),
      15);
  auto* o8 = reinterpret_cast<__m256i*>(out);
  if (count == 8) {
    _mm256_storeu_si256(o8, _mm256_add_epi32(_mm256_loadu_si256(o8), first));
    _mm256_storeu_si256(o8 + 1, _mm256_add_epi32(_mm256_loadu_si256(o8 + 1), second));
    return;
  }
  const __m256i ints = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int32_t n = static_cast<int32_t>(count);
  const __m256i m0 = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * n), ints);
  const __m256i m1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * n - 8), ints);
  int* p = reinterpret_cast<int*>(out);
  _mm256_maskstore_epi32(p, m0, _mm256_add_epi32(_mm256_maskload_epi32(p, m0), first));
  _mm256_maskstore_epi32(p + 8, m1, _mm256_add_epi32(_mm256_maskload_epi32(p + 8, m1), second));
}

AVX2 inline __m256i Low32Of64(__m256i a, __m256i b) {
  const __m256i even = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, even),
                            _mm256_permutevar8x32_epi32(b, even), 0xF0);
}

// Whether the highest sample a run's blocks reach (`high`, rounded to whole blocks) leaves room
// for a near block's load of `bytes` bytes at it.
template <bool k16Bit>
inline bool LoadsFit(int64_t high, uint32_t bytes) {
  const uint32_t at = k16Bit ? Byte16(static_cast<uint32_t>(high)) : static_cast<uint32_t>(high);
  return at <= kGf1MemorySize - bytes;
}

// The blocks of a run whose lanes count from the block's first whole sample. kNear: every
// block's pairs come from one load.
template <bool k16Bit, bool kRamp, bool kNear>
AVX2 void Avx2Relative(const uint8_t* mem, int32_t* out, size_t frames, int64_t pos, int64_t step,
                       Gains8 gains, Ramp8 ramp) {
  const __m256i laneSteps = _mm256_setr_epi32(
      0, static_cast<int32_t>(step), static_cast<int32_t>(2 * step), static_cast<int32_t>(3 * step),
      static_cast<int32_t>(4 * step), static_cast<int32_t>(5 * step),
      static_cast<int32_t>(6 * step), static_cast<int32_t>(7 * step));
  const int32_t reach = static_cast<int32_t>(std::min<int64_t>(0, 7 * step));
  const auto block = [&](size_t count) AVX2 {
    const int32_t fraction = static_cast<int32_t>(pos & kFraction);
    const __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(fraction), laneSteps);
    const __m256i pair =
        Pairs8<k16Bit>(mem, static_cast<int32_t>(pos >> 25), _mm256_srai_epi32(rel, 25),
                       (fraction + reach) >> 25, kNear);
    if constexpr (kRamp) {
      gains = RampGains8(ramp.volume, ramp.panLeft, ramp.panRight);
      ramp.volume = _mm256_add_epi32(ramp.volume, ramp.step);
    }
    Add8(out, pair, Weights8(rel), gains, count);
    out += 16;
    pos += 8 * step;
  };
  for (size_t b = frames / 8; b > 0; --b) block(8);
  if (frames % 8 != 0) block(frames % 8);
}

// The blocks of a run of large steps: each lane's whole sample and fraction kept apart, the
// fraction's carry added at each block; the pairs gathered.
template <bool k16Bit, bool kRamp>
AVX2 void Avx2Apart(const uint8_t* mem, int32_t* out, size_t frames, int64_t pos, int64_t step,
                    Gains8 gains, Ramp8 ramp) {
  const __m256i p = _mm256_set1_epi64x(pos);
  const __m256i a = _mm256_add_epi64(p, _mm256_setr_epi64x(0, step, 2 * step, 3 * step));
  const __m256i c = _mm256_add_epi64(p, _mm256_setr_epi64x(4 * step, 5 * step, 6 * step, 7 * step));
  const __m256i mask = _mm256_set1_epi64x(kFraction);
  __m256i whole = Low32Of64(_mm256_srli_epi64(a, 25), _mm256_srli_epi64(c, 25));
  __m256i fraction = Low32Of64(_mm256_and_si256(a, mask), _mm256_and_si256(c, mask));
  const __m256i wholeStep = _mm256_set1_epi32(static_cast<int32_t>((8 * step) >> 25));
  const __m256i fractionStep = _mm256_set1_epi32(static_cast<int32_t>((8 * step) & kFraction));
  const auto block = [&](size_t count) AVX2 {
    if constexpr (kRamp) {
      gains = RampGains8(ramp.volume, ramp.panLeft, ramp.panRight);
      ramp.volume = _mm256_add_epi32(ramp.volume, ramp.step);
    }
    Add8(out, Pairs8<k16Bit>(mem, 0, whole, 0, false), Weights8(fraction), gains, count);
    out += 16;
    fraction = _mm256_add_epi32(fraction, fractionStep);
    whole = _mm256_add_epi32(_mm256_add_epi32(whole, wholeStep), _mm256_srli_epi32(fraction, 25));
    fraction = _mm256_and_si256(fraction, _mm256_set1_epi32(kFraction));
  };
  for (size_t b = frames / 8; b > 0; --b) block(8);
  if (frames % 8 != 0) block(frames % 8);
}

template <bool k16Bit, bool kRamp>
AVX2 void Avx2Run(const VoiceRun& r) {
  const int64_t step = r.step, magnitude = step < 0 ? -step : step;
  // A ramp's volume in each lane, a step further each frame; a steady voice's gains, left and
  // right in turn.
  const Ramp8 ramp{_mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(r.volume)),
                                    _mm256_mullo_epi32(_mm256_set1_epi32(r.rampStep),
                                                       _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))),
                   _mm256_set1_epi32(8 * r.rampStep), _mm256_set1_epi32(r.panLeft),
                   _mm256_set1_epi32(r.panRight)};
  const int32_t gl = SideGain(r.volume, r.panLeft), gr = SideGain(r.volume, r.panRight);
  const __m256i steady = _mm256_setr_epi32(gl, gr, gl, gr, gl, gr, gl, gr);
  const Gains8 gains{steady, steady};
  if (7 * magnitude >= kRelativeReach) {
    Avx2Apart<k16Bit, kRamp>(r.mem, r.out, r.frames, r.pos, step, gains, ramp);
    return;
  }
  // Near: eight frames span few enough samples to come from one 16-byte load, and the last
  // block's load stays inside memory.
  const int64_t blocks = static_cast<int64_t>((r.frames + 7) / 8);
  const int64_t high = std::max(r.pos, r.pos + step * (8 * blocks - 1)) >> 25;
  const int64_t span = ((7 * magnitude) >> 25) + 2;
  if ((k16Bit ? span <= 7 : span <= 15) && LoadsFit<k16Bit>(high, 16)) {
    Avx2Relative<k16Bit, kRamp, true>(r.mem, r.out, r.frames, r.pos, step, gains, ramp);
  } else {
    Avx2Relative<k16Bit, kRamp, false>(r.mem, r.out, r.frames, r.pos, step, gains, ramp);
  }
}

#undef AVX2

}  // namespace

template <bool k16Bit>
__attribute__((target("avx2"))) size_t MixRunAvx2(const VoiceRun& r) {
  r.rampStep != 0 ? Avx2Run<k16Bit, true>(r) : Avx2Run<k16Bit, false>(r);
  return r.frames;
}

// GCC 12 warns of an uninitialised value inside its own AVX-512 header (its bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

// ---- Sixteen frames at a time (AVX-512), as the eight ----

#define AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

AVX512 inline __m512i Weights16(__m512i fraction) {
  const __m512i f = _mm512_and_si512(_mm512_srli_epi32(fraction, 11), _mm512_set1_epi32(0x3FFF));
  return _mm512_or_si512(_mm512_sub_epi32(_mm512_set1_epi32(16384), f), _mm512_slli_epi32(f, 16));
}

// The sixteen pairs from kLoads loads of 64 bytes at the lowest lane's, through a byte permute
// of one register or two (inside memory: the run's checked), or gathered (kLoads 0).
template <bool k16Bit, int kLoads>
AVX512 inline __m512i Pairs16(const uint8_t* mem, int32_t a0, __m512i whole, int32_t lowest) {
  const int32_t first = a0 + lowest;
  if constexpr (k16Bit) {
    if constexpr (kLoads > 0) {
      const uint8_t* at = mem + Byte16(static_cast<uint32_t>(first));
      const __m512i ctrl =
          _mm512_add_epi32(_mm512_mullo_epi32(whole, _mm512_set1_epi32(0x02020202)),
                           _mm512_set1_epi32(0x03020100 - lowest * 0x02020202));
      if constexpr (kLoads == 1) return _mm512_permutexvar_epi8(ctrl, _mm512_loadu_si512(at));
      return _mm512_permutex2var_epi8(_mm512_loadu_si512(at), ctrl, _mm512_loadu_si512(at + 64));
    }
    const __m512i a = _mm512_add_epi32(whole, _mm512_set1_epi32(a0));
    const __m512i bytes =
        _mm512_or_si512(_mm512_and_si512(a, _mm512_set1_epi32(0xC0000)),
                        _mm512_slli_epi32(_mm512_and_si512(a, _mm512_set1_epi32(0x1FFFF)), 1));
    return _mm512_i32gather_epi32(bytes, mem, 1);
  } else {
    // Each lane's bytes 1 and 3: the sample and the next; 0 and 2 zero.
    constexpr __mmask64 kHighBytes = 0xAAAAAAAAAAAAAAAAull;
    if constexpr (kLoads > 0) {
      const uint8_t* at = mem + first;
      const __m512i ctrl =
          _mm512_add_epi32(_mm512_mullo_epi32(whole, _mm512_set1_epi32(0x01000100)),
                           _mm512_set1_epi32(0x01000000 - lowest * 0x01000100));
      if constexpr (kLoads == 1)
        return _mm512_maskz_permutexvar_epi8(kHighBytes, ctrl, _mm512_loadu_si512(at));
      return _mm512_maskz_permutex2var_epi8(kHighBytes, _mm512_loadu_si512(at), ctrl,
                                            _mm512_loadu_si512(at + 64));
    }
    const __m512i w =
        _mm512_i32gather_epi32(_mm512_add_epi32(whole, _mm512_set1_epi32(a0)), mem, 1);
    return _mm512_maskz_shuffle_epi8(
        kHighBytes, w, _mm512_set4_epi32(0x0D000C00, 0x09000800, 0x05000400, 0x01000000));
  }
}

struct Gains16 {
  __m512i first, second;
};

AVX512 inline Gains16 RampGains16(__m512i volume, __m512i panLeft, __m512i panRight) {
  const __m512i index = _mm512_min_epu32(_mm512_srli_epi32(volume, 16), _mm512_set1_epi32(4095));
  const __m512i g =
      _mm512_and_si512(_mm512_i32gather_epi32(index, kGain.data(), 2), _mm512_set1_epi32(0xFFFF));
  const __m512i l = _mm512_srli_epi32(_mm512_mullo_epi32(g, panLeft), 8);
  const __m512i r = _mm512_srli_epi32(_mm512_mullo_epi32(g, panRight), 8);
  return {
      _mm512_permutex2var_epi32(
          l, _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23), r),
      _mm512_permutex2var_epi32(
          l, _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31), r)};
}

AVX512 inline void Add16(int32_t* out, __m512i pair, __m512i weights, const Gains16& g,
                         size_t count) {
  const __m512i s = _mm512_srai_epi32(_mm512_madd_epi16(pair, weights), 14);
  const __m512i first = _mm512_srai_epi32(
      _mm512_madd_epi16(_mm512_permutexvar_epi32(
                            _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7), s),
                        g.first),
      15);
  const __m512i second = _mm512_srai_epi32(
      _mm512_madd_epi16(
          _mm512_permutexvar_epi32(
              _mm512_setr_epi32(8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15), s),
          g.second),
      15);
  if (count == 16) {
    _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_loadu_si512(out), first));
    _mm512_storeu_si512(out + 16, _mm512_add_epi32(_mm512_loadu_si512(out + 16), second));
    return;
  }
  const uint32_t n = static_cast<uint32_t>(2 * count);
  const auto m0 = static_cast<__mmask16>(n >= 16 ? 0xFFFF : (1u << n) - 1);
  const auto m1 = static_cast<__mmask16>(n <= 16 ? 0 : (1u << (n - 16)) - 1);
  _mm512_mask_storeu_epi32(out, m0, _mm512_add_epi32(_mm512_maskz_loadu_epi32(m0, out), first));
  _mm512_mask_storeu_epi32(out + 16, m1,
                           _mm512_add_epi32(_mm512_maskz_loadu_epi32(m1, out + 16), second));
}

struct Ramp16 {
  __m512i volume, step, panLeft, panRight;
};

template <bool k16Bit, bool kRamp, int kLoads>
AVX512 void Avx512Relative(const uint8_t* mem, int32_t* out, size_t frames, int64_t pos,
                           int64_t step, Gains16 gains, Ramp16 ramp) {
  const __m512i laneSteps =
      _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(static_cast<int32_t>(step)));
  const int32_t reach = static_cast<int32_t>(std::min<int64_t>(0, 15 * step));
  const auto block = [&](size_t count) AVX512 {
    const int32_t fraction = static_cast<int32_t>(pos & kFraction);
    const __m512i rel = _mm512_add_epi32(_mm512_set1_epi32(fraction), laneSteps);
    const __m512i pair = Pairs16<k16Bit, kLoads>(
        mem, static_cast<int32_t>(pos >> 25), _mm512_srai_epi32(rel, 25), (fraction + reach) >> 25);
    if constexpr (kRamp) {
      gains = RampGains16(ramp.volume, ramp.panLeft, ramp.panRight);
      ramp.volume = _mm512_add_epi32(ramp.volume, ramp.step);
    }
    Add16(out, pair, Weights16(rel), gains, count);
    out += 32;
    pos += 16 * step;
  };
  for (size_t b = frames / 16; b > 0; --b) block(16);
  if (frames % 16 != 0) block(frames % 16);
}

template <bool k16Bit, bool kRamp>
AVX512 void Avx512Apart(const uint8_t* mem, int32_t* out, size_t frames, int64_t pos, int64_t step,
                        Gains16 gains, Ramp16 ramp) {
  const __m512i p = _mm512_set1_epi64(pos);
  const __m512i a = _mm512_add_epi64(
      p, _mm512_setr_epi64(0, step, 2 * step, 3 * step, 4 * step, 5 * step, 6 * step, 7 * step));
  const __m512i c = _mm512_add_epi64(a, _mm512_set1_epi64(8 * step));
  const __m512i mask = _mm512_set1_epi64(kFraction);
  // The low 32 bits of each 64-bit lane, a's then c's.
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  __m512i whole =
      _mm512_permutex2var_epi32(_mm512_srli_epi64(a, 25), even, _mm512_srli_epi64(c, 25));
  __m512i fraction =
      _mm512_permutex2var_epi32(_mm512_and_si512(a, mask), even, _mm512_and_si512(c, mask));
  const __m512i wholeStep = _mm512_set1_epi32(static_cast<int32_t>((16 * step) >> 25));
  const __m512i fractionStep = _mm512_set1_epi32(static_cast<int32_t>((16 * step) & kFraction));
  const auto block = [&](size_t count) AVX512 {
    if constexpr (kRamp) {
      gains = RampGains16(ramp.volume, ramp.panLeft, ramp.panRight);
      ramp.volume = _mm512_add_epi32(ramp.volume, ramp.step);
    }
    Add16(out, Pairs16<k16Bit, 0>(mem, 0, whole, 0), Weights16(fraction), gains, count);
    out += 32;
    fraction = _mm512_add_epi32(fraction, fractionStep);
    whole = _mm512_add_epi32(_mm512_add_epi32(whole, wholeStep), _mm512_srli_epi32(fraction, 25));
    fraction = _mm512_and_si512(fraction, _mm512_set1_epi32(kFraction));
  };
  for (size_t b = frames / 16; b > 0; --b) block(16);
  if (frames % 16 != 0) block(frames % 16);
}

template <bool k16Bit, bool kRamp>
AVX512 void Avx512Run(const VoiceRun& r) {
  const int64_t step = r.step, magnitude = step < 0 ? -step : step;
  const Ramp16 ramp{
      _mm512_add_epi32(_mm512_set1_epi32(static_cast<int32_t>(r.volume)),
                       _mm512_mullo_epi32(_mm512_set1_epi32(r.rampStep),
                                          _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                            12, 13, 14, 15))),
      _mm512_set1_epi32(16 * r.rampStep), _mm512_set1_epi32(r.panLeft),
      _mm512_set1_epi32(r.panRight)};
  const int32_t gl = SideGain(r.volume, r.panLeft), gr = SideGain(r.volume, r.panRight);
  const __m512i steady = _mm512_set4_epi32(gr, gl, gr, gl);
  const Gains16 gains{steady, steady};
  if (15 * magnitude >= kRelativeReach) {
    Avx512Apart<k16Bit, kRamp>(r.mem, r.out, r.frames, r.pos, step, gains, ramp);
    return;
  }
  // Sixteen frames' pairs from one 64-byte load or two, where they span few enough samples
  // and the last block's loads stay inside memory; else gathered.
  const int64_t blocks = static_cast<int64_t>((r.frames + 15) / 16);
  const int64_t high = std::max(r.pos, r.pos + step * (16 * blocks - 1)) >> 25;
  // A block's pairs reach `span` samples past its lowest lane's first.
  const int64_t span = ((15 * magnitude) >> 25) + 2;
  const int64_t bytes = k16Bit ? 2 * span + 2 : span + 1;
  if (bytes <= 64 && LoadsFit<k16Bit>(high, 64)) {
    Avx512Relative<k16Bit, kRamp, 1>(r.mem, r.out, r.frames, r.pos, step, gains, ramp);
  } else if (bytes <= 128 && LoadsFit<k16Bit>(high, 128)) {
    Avx512Relative<k16Bit, kRamp, 2>(r.mem, r.out, r.frames, r.pos, step, gains, ramp);
  } else {
    Avx512Relative<k16Bit, kRamp, 0>(r.mem, r.out, r.frames, r.pos, step, gains, ramp);
  }
}

#undef AVX512

}  // namespace

template <bool k16Bit>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t MixRunAvx512(const VoiceRun& r) {
  r.rampStep != 0 ? Avx512Run<k16Bit, true>(r) : Avx512Run<k16Bit, false>(r);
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
