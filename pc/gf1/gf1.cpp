#include "pc/gf1/gf1.h"

#include <immintrin.h>

#include <algorithm>

namespace pc {

namespace {

constexpr uint32_t kDramMask = kGf1MemorySize - 1;

// Linear gain of a 12-bit volume, 1/32768 units: 6 dB per exponent step (top 4 bits), the
// mantissa linear within a step; 0xFFF is 6 dB below full scale.
constexpr std::array<uint16_t, 4096> kGain = [] {
  std::array<uint16_t, 4096> g{};
  for (uint32_t v = 0; v < 4096; ++v) {
    const uint64_t linear = (256ull + (v & 0xFF)) << (v >> 8);  // up to 511 << 15
    g[v] = static_cast<uint16_t>(linear * 16384 / (511ull << 15));
  }
  return g;
}();

// Pan: linear between the sides, 1/256 units.
constexpr std::array<uint16_t, 16> kPanLeft = [] {
  std::array<uint16_t, 16> p{};
  for (uint32_t i = 0; i < 16; ++i) p[i] = static_cast<uint16_t>((15 - i) * 256 / 15);
  return p;
}();
constexpr std::array<uint16_t, 16> kPanRight = [] {
  std::array<uint16_t, 16> p{};
  for (uint32_t i = 0; i < 16; ++i) p[i] = static_cast<uint16_t>(i * 256 / 15);
  return p;
}();

int IrqFromLatch(uint8_t code) {
  constexpr int kLines[8] = {-1, 9, 5, 3, 7, 11, 12, 15};
  return kLines[code & 7];
}
int DmaFromLatch(uint8_t code) {
  constexpr int kChannels[8] = {-1, 1, 3, 5, 6, 7, -1, -1};
  return kChannels[code & 7];
}

bool VoiceRunning(uint8_t control) {
  return (control & 0x03) == 0;
}
bool RampRunning(uint8_t control) {
  return (control & 0x03) == 0;
}

// Byte address of sample i of a 16-bit voice: the bank bits kept, the offset doubled.
uint32_t Byte16(uint32_t i) {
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

// One voice at a constant volume over `run` frames, added to `o`.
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

// Whether a run reads only whole 4-byte groups inside memory, with each 16-bit sample's
// successor right behind it: then 8 frames can be fetched at once.
template <bool k16Bit>
bool InsideMemory(int64_t pos, int64_t step, size_t run) {
  const int64_t last = pos + step * static_cast<int64_t>(run - 1);
  const int64_t lo = std::min(pos, last) >> 25, hi = std::max(pos, last) >> 25;
  if (lo < 0 || step > (int64_t{1} << 40)) return false;
  if constexpr (k16Bit) {
    return (lo >> 17) == (hi >> 17) && (hi & 0x1FFFF) < 0x1FFFF && hi < kGf1MemorySize;
  } else {
    return hi <= static_cast<int64_t>(kGf1MemorySize) - 4;
  }
}

// The same, eight frames at a time (the last eight in part); returns the frames done.
template <bool k16Bit>
__attribute__((target("avx2"))) size_t MixConstantAvx2(const uint8_t* mem, int32_t* o, size_t run,
                                                       int64_t pos, int64_t step, int32_t gl,
                                                       int32_t gr) {
  const size_t blocks = (run + 7) / 8;
  const int32_t tail = static_cast<int32_t>(run % 8);
  const int32_t step15 = static_cast<int32_t>(step >> 10);
  const __m256i lanes =
      _mm256_mullo_epi32(_mm256_set1_epi32(step15), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  // Gains as 16-bit multipliers of the low half (the high half, the sign, times 0).
  const __m256i vgl = _mm256_set1_epi32(gl & 0xFFFF), vgr = _mm256_set1_epi32(gr & 0xFFFF);
  const __m256i fracMask = _mm256_set1_epi32(0x7FFF);
  // Whether eight frames span few enough samples to come from one 16-byte load.
  const int32_t span = ((7 * (step15 < 0 ? -step15 : step15)) >> 15) + 2;
  const bool near = k16Bit ? span <= 7 : span <= 15;
  for (size_t b = 0; b < blocks; ++b) {
    const int32_t a0 = static_cast<int32_t>(pos >> 25);
    const int32_t r0 = static_cast<int32_t>((pos >> 10) & 0x7FFF);
    const __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(r0), lanes);
    const int32_t base = a0 + (std::min(r0, r0 + 7 * step15) >> 15);
    const __m256i idx = _mm256_add_epi32(_mm256_set1_epi32(a0), _mm256_srai_epi32(rel, 15));
    // Weights (16384 - f, f) for the pair (sample, next sample), 14-bit fraction.
    const __m256i f = _mm256_srli_epi32(_mm256_and_si256(rel, fracMask), 1);
    const __m256i weights =
        _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(16384), f), _mm256_slli_epi32(f, 16));
    __m256i pair;
    if constexpr (k16Bit) {
      const __m256i bytes =
          _mm256_or_si256(_mm256_and_si256(idx, _mm256_set1_epi32(0xC0000)),
                          _mm256_slli_epi32(_mm256_and_si256(idx, _mm256_set1_epi32(0x1FFFF)), 1));
      if (near && static_cast<uint32_t>(base) <= kGf1MemorySize - 16) {
        // The eight pairs lie in 16 bytes: one load, spread by a shuffle.
        const __m256i chunk = _mm256_broadcastsi128_si256(_mm_loadu_si128(
            reinterpret_cast<const __m128i*>(mem + Byte16(static_cast<uint32_t>(base)))));
        const __m256i d2 = _mm256_slli_epi32(_mm256_sub_epi32(idx, _mm256_set1_epi32(base)), 1);
        const __m256i ctrl = _mm256_add_epi32(
            _mm256_or_si256(_mm256_or_si256(d2, _mm256_slli_epi32(d2, 8)),
                            _mm256_or_si256(_mm256_slli_epi32(d2, 16), _mm256_slli_epi32(d2, 24))),
            _mm256_set1_epi32(0x03020100));
        pair = _mm256_shuffle_epi8(chunk, ctrl);
      } else {
        pair = _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), bytes, 1);
      }
    } else if (near && static_cast<uint32_t>(base) <= kGf1MemorySize - 16) {
      const __m256i chunk = _mm256_broadcastsi128_si256(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mem + base)));
      const __m256i d = _mm256_sub_epi32(idx, _mm256_set1_epi32(base));
      const __m256i ctrl = _mm256_or_si256(
          _mm256_set1_epi32(0x00800080),
          _mm256_or_si256(_mm256_slli_epi32(d, 8),
                          _mm256_slli_epi32(_mm256_add_epi32(d, _mm256_set1_epi32(1)), 24)));
      pair = _mm256_shuffle_epi8(chunk, ctrl);
    } else {
      const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(mem), idx, 1);
      // Bytes 0 and 1 into the high halves of two 16-bit values: the samples times 256.
      const __m256i spread = _mm256_setr_epi8(-128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9,
                                              -128, 12, -128, 13, -128, 0, -128, 1, -128, 4, -128,
                                              5, -128, 8, -128, 9, -128, 12, -128, 13);
      pair = _mm256_shuffle_epi8(w, spread);
    }
    const __m256i s = _mm256_srai_epi32(_mm256_madd_epi16(pair, weights), 14);
    const __m256i l = _mm256_srai_epi32(_mm256_madd_epi16(s, vgl), 15);
    const __m256i r = _mm256_srai_epi32(_mm256_madd_epi16(s, vgr), 15);
    const __m256i lo = _mm256_unpacklo_epi32(l, r);  // frames 0 1 | 4 5
    const __m256i hi = _mm256_unpackhi_epi32(l, r);  // frames 2 3 | 6 7
    __m256i* out = reinterpret_cast<__m256i*>(o + 16 * b);
    const __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
    const __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
    if (b + 1 < blocks || tail == 0) {
      _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), first));
      _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), second));
    } else {  // the last frames of the run: only those are touched
      const __m256i ints = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
      const __m256i m0 = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * tail), ints);
      const __m256i m1 = _mm256_cmpgt_epi32(_mm256_set1_epi32(2 * tail - 8), ints);
      int* p = reinterpret_cast<int*>(out);
      _mm256_maskstore_epi32(p, m0, _mm256_add_epi32(_mm256_maskload_epi32(p, m0), first));
      _mm256_maskstore_epi32(p + 8, m1, _mm256_add_epi32(_mm256_maskload_epi32(p + 8, m1), second));
    }
    pos += 8 * step;
  }
  return run;
}

}  // namespace

Gf1::Gf1(Bus& bus, Pic& pic, Dma& dma, const Timeline& timeline, Gf1Config config)
    : bus_(bus),
      pic_(pic),
      dma_(dma),
      timeline_(timeline),
      base_(config.basePort),
      dram_(kGf1MemorySize, 0),
      dmaBuffer_(0x20002, 0),
      hasAvx2_(__builtin_cpu_supports("avx2")) {
  bus.Attach(base_, static_cast<uint16_t>(base_ + 0x0F), this);
  bus.Attach(static_cast<uint16_t>(base_ + 0x100), static_cast<uint16_t>(base_ + 0x107), this);
  // The latches as the boot-time initialisation leaves them.
  for (uint8_t code = 1; code < 8; ++code) {
    if (IrqFromLatch(code) == config.irq || (config.irq == 2 && code == 1))
      irqLine_ = IrqFromLatch(code);
    if (DmaFromLatch(code) == config.dma && config.dma != 0) dmaChannel_ = DmaFromLatch(code);
  }
}

Gf1::~Gf1() {
  bus_.Detach(this);
}

void Gf1::Reset() {
  for (Voice& v : voices_) v = Voice{};
  dmaControl_ = 0;
  timerControl_ = 0;
  samplingControl_ = 0;
  timer1Running_ = false;
  timer1Pending_ = timer1Expired_ = dmaPending_ = false;
  dmaEnd_ = kNever;
  tunedRate_ = 0;
  UpdateIrqLine();
}

Time Gf1::NextEventTime() const {
  Time t = dmaEnd_;
  if (timer1Running_) {
    const uint64_t units = (256u - timer1Count_) * 80u;
    t = std::min(t, timer1Start_ + EventTime(timer1Next_, units, 1'000'000));
  }
  return t;
}

void Gf1::OnEvent(Time t) {
  if (dmaEnd_ <= t) FinishDma();
  if (timer1Running_) {
    const uint64_t units = (256u - timer1Count_) * 80u;
    if (timer1Start_ + EventTime(timer1Next_, units, 1'000'000) <= t) {
      ++timer1Next_;
      timer1Expired_ = true;
      if (timerControl_ & 0x04) timer1Pending_ = true;
      UpdateIrqLine();
    }
  }
}

// The card's IRQ output is the OR of its pending sources, driven only while the latches are on
// and select a line; the controller sees its rising edge.
void Gf1::UpdateIrqLine() {
  const bool high =
      (reset_ & 0x04) && (timer1Pending_ || dmaPending_) && (mixControl_ & 0x08) && irqLine_ >= 0;
  if (high && !irqOutput_) pic_.Raise(static_cast<uint8_t>(irqLine_));
  irqOutput_ = high;
}

uint8_t Gf1::In8(uint16_t port) {
  const uint16_t off = static_cast<uint16_t>(port - base_);
  switch (off) {
    case 0x000:
      return mixControl_;
    case 0x006:
      return static_cast<uint8_t>((timer1Pending_ ? 0x04 : 0) | (dmaPending_ ? 0x80 : 0));
    case 0x008:
      return static_cast<uint8_t>(timer1Expired_ ? 0xC0 : 0);
    case 0x102:
      return voiceSelect_;
    case 0x103:
      return registerSelect_;
    case 0x104:
      return static_cast<uint8_t>(ReadRegister() & 0xFF);
    case 0x105:
      return static_cast<uint8_t>(ReadRegister() >> 8);
    case 0x107:
      return dram_[dramAddress_ & kDramMask];
    default:
      return 0xFF;
  }
}

void Gf1::Out8(uint16_t port, uint8_t value) {
  const uint16_t off = static_cast<uint16_t>(port - base_);
  switch (off) {
    case 0x000:
      timeline_.CatchUpAudio();  // line out on or off
      mixControl_ = value;
      UpdateIrqLine();
      break;
    case 0x008:
      adlibCommand_ = value;
      break;
    case 0x009:
      if (adlibCommand_ == 0x04) {
        if (value & 0x80) {
          timer1Expired_ = false;
          break;
        }
        if (value & 0x01) {
          timer1Running_ = true;
          timer1Start_ = timeline_.now;
          timer1Next_ = 1;
        } else {
          timer1Running_ = false;
        }
      }
      break;
    case 0x00B:
      if (registerControl_ != 0) break;  // another board register, not modelled
      if (mixControl_ & 0x40) {
        irqLine_ = IrqFromLatch(value);
        irqOutput_ = false;  // a new wire: the next request is a new edge on it
        UpdateIrqLine();
      } else {
        dmaChannel_ = DmaFromLatch(value);
      }
      break;
    case 0x00F:
      registerControl_ = value;
      break;
    case 0x102:
      voiceSelect_ = value & 0x1F;
      break;
    case 0x103:
      registerSelect_ = value;
      break;
    case 0x104:
      dataLow_ = value;
      break;
    case 0x105:
      WriteRegister(static_cast<uint16_t>(dataLow_ | (value << 8)));
      break;
    case 0x107:
      timeline_.CatchUpAudio();
      dram_[dramAddress_ & kDramMask] = value;
      break;
    default:
      break;
  }
}

uint16_t Gf1::ReadRegister() {
  const uint8_t r = registerSelect_;
  const Voice& v = voices_[voiceSelect_];
  const uint8_t reg = r & 0x7F;
  if (r >= 0x80 && reg < 0x0E) {
    timeline_.CatchUpAudio();  // the voice's position and volume as of now
    const uint32_t p = static_cast<uint32_t>(v.pos >> 16);
    switch (reg) {
      case 0x00:
        return static_cast<uint16_t>(v.control << 8);
      case 0x01:
        return v.frequency;
      case 0x02:
        return static_cast<uint16_t>((v.start >> 16) & 0x1FFF);
      case 0x03:
        return static_cast<uint16_t>(v.start & 0xFFFF);
      case 0x04:
        return static_cast<uint16_t>((v.end >> 16) & 0x1FFF);
      case 0x05:
        return static_cast<uint16_t>(v.end & 0xFFFF);
      case 0x06:
        return static_cast<uint16_t>(v.rampRate << 8);
      case 0x07:
        return static_cast<uint16_t>(v.rampStart << 8);
      case 0x08:
        return static_cast<uint16_t>(v.rampEnd << 8);
      case 0x09:
        return static_cast<uint16_t>((v.volume >> 16) << 4);
      case 0x0A:
        return static_cast<uint16_t>((p >> 16) & 0x1FFF);
      case 0x0B:
        return static_cast<uint16_t>(p & 0xFFFF);
      case 0x0C:
        return static_cast<uint16_t>(v.pan << 8);
      case 0x0D:
        return static_cast<uint16_t>(v.volumeControl << 8);
      default:
        return 0;
    }
  }
  switch (reg) {
    case 0x0E:
      return static_cast<uint16_t>((0xC0 | (activeVoices_ - 1)) << 8);
    case 0x0F:  // IRQ Source: no voice IRQ pending
      return 0xE0 << 8;
    case 0x41: {  // reading acknowledges the DMA completion
      const uint8_t d = static_cast<uint8_t>((dmaControl_ & 0xBF) | (dmaPending_ ? 0x40 : 0));
      dmaPending_ = false;
      UpdateIrqLine();
      return static_cast<uint16_t>(d << 8);
    }
    case 0x49:
      return static_cast<uint16_t>(samplingControl_ << 8);
    case 0x4C:
      return static_cast<uint16_t>(reset_ << 8);
    default:
      return 0;
  }
}

void Gf1::WriteRegister(uint16_t value) {
  const uint8_t r = registerSelect_;
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  if (r < 0x0E || r == 0x0E || r == 0x4C) timeline_.CatchUpAudio();  // voices, voice count, reset
  if (r < 0x0E) {
    WriteVoiceRegister(voices_[voiceSelect_], r, value);
    return;
  }
  switch (r) {
    case 0x0E:
      activeVoices_ = std::max((high & 0x1F) + 1, 14);
      break;
    case 0x41:
      dmaControl_ = high;
      if (high & 0x01) {
        StartDma();
      } else {
        dmaEnd_ = kNever;
      }
      break;
    case 0x42:
      dmaStart_ = value;
      break;
    case 0x43:
      dramAddress_ = (dramAddress_ & 0xF0000) | value;
      break;
    case 0x44:
      dramAddress_ = (dramAddress_ & 0xFFFF) | (static_cast<uint32_t>(high & 0x0F) << 16);
      break;
    case 0x45:
      timerControl_ = high;
      if (!(high & 0x04)) timer1Pending_ = false;
      UpdateIrqLine();
      break;
    case 0x46:
      timer1Count_ = high;
      if (timer1Running_) {  // the new count takes effect from now
        timer1Start_ = timeline_.now;
        timer1Next_ = 1;
      }
      break;
    case 0x49:
      samplingControl_ = high;
      break;
    case 0x4C:
      reset_ = high;
      if (!(high & 0x01)) Reset();
      UpdateIrqLine();
      break;
    default:
      break;
  }
}

void Gf1::WriteVoiceRegister(Voice& v, uint8_t reg, uint16_t value) {
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  switch (reg) {
    case 0x00:
      v.control = high & 0x7F;
      break;
    case 0x01:
      v.frequency = value;
      Retune(v);
      break;
    case 0x02:
      v.start = (v.start & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16);
      break;
    case 0x03:
      v.start = (v.start & 0x1FFF0000) | value;
      break;
    case 0x04:
      v.end = (v.end & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16);
      break;
    case 0x05:
      v.end = (v.end & 0x1FFF0000) | value;
      break;
    case 0x06:
      v.rampRate = high;
      Retune(v);
      break;
    case 0x07:
      v.rampStart = high;
      break;
    case 0x08:
      v.rampEnd = high;
      break;
    case 0x09:
      v.volume = static_cast<uint32_t>(value >> 4) << 16;
      break;
    case 0x0A: {
      const int64_t p = v.pos >> 16;
      v.pos = ((p & 0xFFFF) | (static_cast<int64_t>(value & 0x1FFF) << 16)) << 16;
      break;
    }
    case 0x0B: {
      const int64_t p = v.pos >> 16;
      v.pos = ((p & 0x1FFF0000) | value) << 16;
      break;
    }
    case 0x0C:
      v.pan = high & 0x0F;
      break;
    case 0x0D:
      v.volumeControl = high & 0x7F;
      break;
    default:
      break;
  }
}

void Gf1::StartDma() {
  dmaEnd_ = kNever;
  const bool wordChannel = (dmaControl_ & 0x04) != 0;
  const int ch = dmaChannel_;
  // Nothing moves unless the latches are on, the channel is the latched one and its width
  // matches, the transfer goes into sound memory, and the controller has it ready.
  if (!(mixControl_ & 0x08) || ch < 0 || (ch >= 4) != wordChannel || (dmaControl_ & 0x02) ||
      !dma_.ReadyToRead(ch))
    return;
  const uint64_t bytes = dma_.BytesLeft(ch);
  dmaEnd_ = timeline_.now + EventTime(bytes, 1, kGf1DmaBytesPerSecond);
  dma_.ExpectCompletion(ch, dmaEnd_);
}

void Gf1::FinishDma() {
  timeline_.CatchUpAudio();  // the transfer's bytes land in sound memory now
  dmaEnd_ = kNever;
  const int ch = dmaChannel_;
  if (ch < 0) return;
  const uint32_t n = dma_.Read(ch, dmaBuffer_);
  const uint32_t start = static_cast<uint32_t>(dmaStart_) << 4;
  // A 16-bit channel gives the address in the card's 16-bit form.
  const uint32_t a = (ch >= 4) ? (start & 0xC0000) + ((start & 0x3FFFF) << 1) : start;
  const bool invert = (dmaControl_ & 0x80) != 0;
  const bool data16 = (dmaControl_ & 0x40) != 0;
  for (uint32_t i = 0; i < n && a + i < kGf1MemorySize; ++i) {
    uint8_t b = dmaBuffer_[i];
    if (invert && (!data16 || (i & 1))) b ^= 0x80;
    dram_[a + i] = b;
  }
  dmaControl_ &= 0xFE;
  if (dmaControl_ & 0x20) dmaPending_ = true;
  UpdateIrqLine();
}

// Steps per host frame: Frequency Control / 1024 samples per card frame, times the card's
// rate over the host's; the ramp's increment per card update the same way.
void Gf1::Retune(Voice& v) const {
  if (tunedRate_ == 0) return;
  const uint64_t den = static_cast<uint64_t>(activeVoices_) * tunedRate_;
  v.step = static_cast<int64_t>(static_cast<uint64_t>(v.frequency) * 32768 * kGf1VoiceClock / den);
  const uint32_t divider = 1u << (3 * (v.rampRate >> 6));
  v.rampStep = static_cast<uint32_t>(static_cast<uint64_t>(v.rampRate & 0x3F) * 65536 *
                                     kGf1VoiceClock / (den * divider));
}

void Gf1::Retune(uint32_t rate) {
  tunedRate_ = rate;
  tunedVoices_ = activeVoices_;
  for (Voice& v : voices_) Retune(v);
}

void Gf1::RampOnly(Voice& v, size_t n) {
  if (!RampRunning(v.volumeControl)) return;
  // Folded into MixRun's ramp handling by running it silently.
  MixRun<false, true>(v, nullptr, n, false);
}

template <bool k16Bit, bool kRamp>
void Gf1::MixRun(Voice& v, int32_t* out, size_t n, bool audible) {
  const uint8_t* mem = dram_.data();
  const bool moving = VoiceRunning(v.control);
  while (n > 0) {
    size_t run = n;
    // Frames until the address passes the boundary it is heading for.
    const bool backward = (v.control & 0x40) != 0;
    const int64_t bound = static_cast<int64_t>(backward ? v.start : v.end) << 16;
    if (moving && v.step > 0) {
      const int64_t gap = backward ? v.pos - bound : bound - v.pos;
      // Only a boundary within reach needs the division.
      if (gap < v.step * static_cast<int64_t>(run)) {
        int64_t k;
        if (backward) {
          k = gap < 0 ? 0 : gap / v.step + 1;
        } else {
          k = gap <= 0 ? 0 : (gap + v.step - 1) / v.step;
        }
        run = static_cast<size_t>(std::min<int64_t>(k, static_cast<int64_t>(run)));
      }
    }
    // Frames until a ramp reaches its bound.
    bool rampUp = false;
    uint32_t rampTarget = 0;
    if (kRamp && RampRunning(v.volumeControl)) {
      rampUp = (v.volumeControl & 0x40) == 0;
      rampTarget = static_cast<uint32_t>(rampUp ? v.rampEnd : v.rampStart) << 20;
      size_t k = 0;
      if (rampUp ? v.volume < rampTarget : v.volume > rampTarget) {
        const uint32_t gap = rampUp ? rampTarget - v.volume : v.volume - rampTarget;
        k = v.rampStep == 0 ? n : (gap + v.rampStep - 1) / v.rampStep;
      }
      run = std::min(run, k);
    }

    if (run > 0 && moving && audible && out != nullptr) {
      const int64_t step = backward ? -v.step : v.step;
      int64_t pos = v.pos;
      const int32_t pl = kPanLeft[v.pan], pr = kPanRight[v.pan];
      int32_t* o = out;
      if (!kRamp || !RampRunning(v.volumeControl)) {
        const int32_t g = kGain[v.volume >> 16];
        const int32_t gl = (g * pl) >> 8, gr = (g * pr) >> 8;
        if (gl != 0 || gr != 0) {
          size_t done = 0;
          if (hasAvx2_ && InsideMemory<k16Bit>(pos, step, (run + 7) / 8 * 8))
            done = MixConstantAvx2<k16Bit>(mem, o, run, pos, step, gl, gr);
          MixConstant<k16Bit>(mem, o + 2 * done, run - done,
                              pos + static_cast<int64_t>(done) * step, step, gl, gr);
        }
      } else {
        uint32_t vol = v.volume;
        const int32_t rs = static_cast<int32_t>(rampUp ? v.rampStep : 0u - v.rampStep);
        for (size_t i = 0; i < run; ++i) {
          const int32_t g = kGain[vol >> 16];
          const int32_t frac = static_cast<int32_t>((pos >> 10) & 0x7FFF);
          int32_t s0, s1;
          FetchPair<k16Bit>(mem, static_cast<uint32_t>(pos >> 25), s0, s1);
          const int32_t s = ((s0 + (((s1 - s0) * frac) >> 15)) * g) >> 8;
          o[0] += (s * pl) >> 15;
          o[1] += (s * pr) >> 15;
          o += 2;
          pos += step;
          vol = static_cast<uint32_t>(static_cast<int32_t>(vol) + rs);
        }
      }
    }
    // Advance the state over the run.
    if (moving) v.pos += (backward ? -v.step : v.step) * static_cast<int64_t>(run);
    if (kRamp && RampRunning(v.volumeControl)) {
      const uint32_t gap = rampUp ? (v.volume < rampTarget ? rampTarget - v.volume : 0)
                                  : (v.volume > rampTarget ? v.volume - rampTarget : 0);
      const uint64_t d = static_cast<uint64_t>(v.rampStep) * run;
      if (d < gap) {
        v.volume =
            rampUp ? v.volume + static_cast<uint32_t>(d) : v.volume - static_cast<uint32_t>(d);
      } else {
        v.volume = rampTarget;
        if ((v.volumeControl & 0x08) && v.rampStart < v.rampEnd) {
          if (v.volumeControl & 0x10) {
            v.volumeControl ^= 0x40;
          } else {
            v.volume = static_cast<uint32_t>(rampUp ? v.rampStart : v.rampEnd) << 20;
          }
        } else {
          v.volumeControl |= 0x01;
        }
      }
    }
    if (out != nullptr) out += 2 * run;
    n -= run;
    // At the boundary: loop, turn round, or stop.
    if (moving && v.step > 0 && (backward ? v.pos < bound : v.pos >= bound)) {
      const int64_t s = static_cast<int64_t>(v.start) << 16, e = static_cast<int64_t>(v.end) << 16;
      const int64_t len = e - s;
      if (!(v.control & 0x08) || len <= 0) {
        v.pos = bound;
        v.control |= 0x01;
        if (!kRamp || !RampRunning(v.volumeControl)) return;
        MixRun<k16Bit, kRamp>(v, nullptr, n, false);  // the ramp goes on
        return;
      }
      if (v.control & 0x10) {
        v.control ^= 0x40;
        v.pos = backward ? s + (s - v.pos) % len : e - (v.pos - e) % len;
      } else {
        v.pos = backward ? e - (s - v.pos) % len : s + (v.pos - e) % len;
      }
    }
    if (!moving && !(kRamp && RampRunning(v.volumeControl))) return;
  }
}

void Gf1::MixVoice(Voice& v, int32_t* out, size_t n, bool audible) {
  const bool running = VoiceRunning(v.control);
  const bool ramp = RampRunning(v.volumeControl);
  if (!running) {
    if (ramp) RampOnly(v, n);
    return;
  }
  const bool is16 = (v.control & 0x04) != 0;
  if (is16) {
    ramp ? MixRun<true, true>(v, out, n, audible) : MixRun<true, false>(v, out, n, audible);
  } else {
    ramp ? MixRun<false, true>(v, out, n, audible) : MixRun<false, false>(v, out, n, audible);
  }
}

void Gf1::Mix(int32_t* stereo, size_t frames, uint64_t, uint32_t rate) {
  if (!(reset_ & 0x01)) return;  // held in reset: nothing runs
  if (rate != tunedRate_ || activeVoices_ != tunedVoices_) Retune(rate);
  const bool audible = (reset_ & 0x02) && !(mixControl_ & 0x02);
  for (int i = 0; i < activeVoices_; ++i) MixVoice(voices_[i], stereo, frames, audible);
}

}  // namespace pc
