#include "pc/gf1/gf1.h"

#include <algorithm>

#include "pc/gf1/mix.h"
#include "pc/gf1/registers.h"

namespace pc {

using namespace gf1;

namespace {

// Card frames mixed at a time; the resampler's buffer holds these and a few more.
constexpr size_t kCardBlock = 1024;
constexpr int64_t kOne = int64_t{1} << 32;  // one card frame in the resampler's positions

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
  return (control & kVoiceStop) == 0;
}
bool RampRunning(uint8_t control) {
  return (control & kRampStop) == 0;
}

Gf1& Card(void* g) {
  return *static_cast<Gf1*>(g);
}

}  // namespace

Gf1::Gf1(Bus& bus, Pic& pic, Dma& dma, const Timeline& timeline, Gf1Config config)
    : bus_(bus),
      pic_(pic),
      dma_(dma),
      timeline_(timeline),
      base_(config.basePort),
      dram_(kGf1MemorySize),
      dmaBuffer_(0x20002),
      hasAvx2_(__builtin_cpu_supports("avx2")),
      card_(2 * (kCardBlock + 4), 0),
      cardPos_(2 * kOne) {
  AttachPorts(bus);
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

// Each port its own handler, so an access goes straight to what it does.
void Gf1::AttachPorts(Bus& bus) {
  using G = Gf1;
  const auto at = [&](uint16_t offset, PortHandler::In8Fn in, PortHandler::Out8Fn out,
                      PortHandler::Out16Fn out16 = nullptr) {
    const auto port = static_cast<uint16_t>(base_ + offset);
    bus.Attach(port, port, {this, in, out, nullptr, out16});
  };
  const PortHandler::In8Fn none = [](void*, uint16_t, Time&) -> uint8_t { return 0xFF; };
  const PortHandler::Out8Fn ignore = [](void*, uint16_t, uint8_t) {};
  // The ports of the two ranges that do nothing still belong to the card.
  bus.Attach(base_, static_cast<uint16_t>(base_ + kRegisterControl),
             {this, none, ignore, nullptr, nullptr});
  bus.Attach(static_cast<uint16_t>(base_ + 0x100), static_cast<uint16_t>(base_ + kDramData),
             {this, none, ignore, nullptr, nullptr});
  at(
      kMixControl, [](void* g, uint16_t, Time&) { return Card(g).mixControl_; },
      [](void* g, uint16_t, uint8_t v) { Card(g).SetMixControl(v); });
  at(
      kIrqStatus,
      [](void* g, uint16_t, Time&) {
        const G& c = Card(g);
        return static_cast<uint8_t>((c.timer1Pending_ ? kIrqStatusTimer1 : 0) |
                                    (c.dmaPending_ ? kIrqStatusDmaTc : 0));
      },
      ignore);
  at(
      kTimerCommand,
      [](void* g, uint16_t, Time&) {
        return static_cast<uint8_t>(Card(g).timer1Expired_ ? kTimerStatusAny | kTimerStatusTimer1
                                                           : 0);
      },
      [](void* g, uint16_t, uint8_t v) { Card(g).adlibCommand_ = v; });
  at(kTimerData, none, [](void* g, uint16_t, uint8_t v) { Card(g).WriteTimerData(v); });
  at(kIrqDmaControl, none, [](void* g, uint16_t, uint8_t v) { Card(g).WriteIrqDmaControl(v); });
  at(kRegisterControl, none, [](void* g, uint16_t, uint8_t v) { Card(g).registerControl_ = v; });
  at(
      kVoiceSelect, [](void* g, uint16_t, Time&) { return Card(g).voiceSelect_; },
      [](void* g, uint16_t, uint8_t v) { Card(g).voiceSelect_ = v & 0x1F; });
  at(
      kRegisterSelect, [](void* g, uint16_t, Time&) { return Card(g).registerSelect_; },
      [](void* g, uint16_t, uint8_t v) { Card(g).registerSelect_ = v; });
  at(
      kDataLow,
      [](void* g, uint16_t, Time&) { return static_cast<uint8_t>(Card(g).ReadRegister() & 0xFF); },
      [](void* g, uint16_t, uint8_t v) { Card(g).dataLow_ = v; },
      [](void* g, uint16_t, uint16_t v) {
        Card(g).dataLow_ = static_cast<uint8_t>(v & 0xFF);
        Card(g).WriteRegister(v);
      });
  at(
      kDataHigh,
      [](void* g, uint16_t, Time&) { return static_cast<uint8_t>(Card(g).ReadRegister() >> 8); },
      [](void* g, uint16_t, uint8_t v) {
        G& c = Card(g);
        c.WriteRegister(static_cast<uint16_t>(c.dataLow_ | (v << 8)));
      });
  at(
      kDramData,
      [](void* g, uint16_t, Time&) { return Card(g).dram_[Card(g).dramAddress_ & kDramMask]; },
      [](void* g, uint16_t, uint8_t v) {
        G& c = Card(g);
        c.CatchUp();
        c.dram_[c.dramAddress_ & kDramMask] = v;
      });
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
  Reschedule();
}

Time Gf1::Timer1Expiry() const {
  const uint64_t units = (256u - timer1Count_) * 80u;
  return timer1Start_ + EventTime(timer1Next_, units, 1'000'000);
}

void Gf1::Reschedule() {
  nextEvent.Set(timer1Running_ ? std::min(dmaEnd_, Timer1Expiry()) : dmaEnd_);
}

void Gf1::OnEvent(Time t) {
  if (dmaEnd_ <= t) FinishDma();
  if (timer1Running_ && Timer1Expiry() <= t) {
    ++timer1Next_;
    timer1Expired_ = true;
    if (timerControl_ & kTimer1IrqEnable) timer1Pending_ = true;
    UpdateIrqLine();
  }
  Reschedule();
}

// The card's IRQ output is the OR of its pending sources, driven only while the latches are on
// and select a line.
void Gf1::UpdateIrqLine() {
  if (irqLine_ < 0) return;
  const bool high = (reset_ & kResetIrqEnable) && (timer1Pending_ || dmaPending_) &&
                    (mixControl_ & kMixLatchesOn);
  pic_.SetLine(static_cast<uint8_t>(irqLine_), high);
}

void Gf1::SetMixControl(uint8_t value) {
  CatchUp();  // line out on or off
  mixControl_ = value;
  UpdateIrqLine();
}

void Gf1::WriteTimerData(uint8_t value) {
  if (adlibCommand_ != kTimerCommandControl) return;
  if (value & kTimerDataClearIrq) {
    timer1Expired_ = false;
    return;
  }
  if (value & kTimerDataStart1) {
    timer1Running_ = true;
    timer1Start_ = timeline_.now;
    timer1Next_ = 1;
  } else {
    timer1Running_ = false;
  }
  Reschedule();
}

void Gf1::WriteIrqDmaControl(uint8_t value) {
  if (registerControl_ != 0) return;  // another board register, not modelled
  if (mixControl_ & kMixSelectIrqLatch) {
    // A new wire: the old one falls, the next request is a new edge on this one.
    if (irqLine_ >= 0) pic_.SetLine(static_cast<uint8_t>(irqLine_), false);
    irqLine_ = IrqFromLatch(value);
    UpdateIrqLine();
  } else {
    dmaChannel_ = DmaFromLatch(value);
  }
}

uint16_t Gf1::ReadRegister() {
  const uint8_t r = registerSelect_;
  const Voice& v = voices_[voiceSelect_];
  const uint8_t reg = r & ~kReadForm;
  if ((r & kReadForm) && reg <= kVolumeControl) {
    CatchUp();  // the voice's position and volume as of now
    const uint32_t p = static_cast<uint32_t>(v.pos >> 16);
    switch (reg) {
      case kVoiceControl:
        return static_cast<uint16_t>(v.control << 8);
      case kFrequencyControl:
        return v.frequency;
      case kStartAddressHigh:
        return static_cast<uint16_t>((v.start >> 16) & 0x1FFF);
      case kStartAddressLow:
        return static_cast<uint16_t>(v.start & 0xFFFF);
      case kEndAddressHigh:
        return static_cast<uint16_t>((v.end >> 16) & 0x1FFF);
      case kEndAddressLow:
        return static_cast<uint16_t>(v.end & 0xFFFF);
      case kVolumeRampRate:
        return static_cast<uint16_t>(v.rampRate << 8);
      case kVolumeRampStart:
        return static_cast<uint16_t>(v.rampStart << 8);
      case kVolumeRampEnd:
        return static_cast<uint16_t>(v.rampEnd << 8);
      case kCurrentVolume:
        return static_cast<uint16_t>((v.volume >> 16) << 4);
      case kCurrentAddressHigh:
        return static_cast<uint16_t>((p >> 16) & 0x1FFF);
      case kCurrentAddressLow:
        return static_cast<uint16_t>(p & 0xFFFF);
      case kPanPosition:
        return static_cast<uint16_t>(v.pan << 8);
      case kVolumeControl:
        return static_cast<uint16_t>(v.volumeControl << 8);
      default:
        return 0;
    }
  }
  switch (reg) {
    case kActiveVoices:
      return static_cast<uint16_t>((kActiveVoicesOnes | (activeVoices_ - 1)) << 8);
    case kIrqSource & ~kReadForm:  // no voice IRQ pending
      return kIrqSourceNonePending << 8;
    case kDmaControl: {  // reading acknowledges the DMA completion
      const uint8_t d = static_cast<uint8_t>((dmaControl_ & ~kDmaIrqPending) |
                                             (dmaPending_ ? kDmaIrqPending : 0));
      dmaPending_ = false;
      UpdateIrqLine();
      return static_cast<uint16_t>(d << 8);
    }
    case kSamplingControl:
      return static_cast<uint16_t>(samplingControl_ << 8);
    case kReset:
      return static_cast<uint16_t>(reset_ << 8);
    default:
      return 0;
  }
}

void Gf1::WriteRegister(uint16_t value) {
  const uint8_t r = registerSelect_;
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  if (r <= kActiveVoices || r == kReset) CatchUp();  // voices, voice count, reset
  if (r <= kVolumeControl) {
    WriteVoiceRegister(voices_[voiceSelect_], r, value);
    return;
  }
  switch (r) {
    case kActiveVoices:
      activeVoices_ = std::max((high & kActiveVoicesCount) + 1, 14);
      break;
    case kDmaControl:
      dmaControl_ = high;
      if (high & kDmaEnable) {
        StartDma();
      } else {
        dmaEnd_ = kNever;
      }
      Reschedule();
      break;
    case kDmaStartAddress:
      dmaStart_ = value;
      break;
    case kDramAddressLow:
      dramAddress_ = (dramAddress_ & 0xF0000) | value;
      break;
    case kDramAddressHigh:
      dramAddress_ = (dramAddress_ & 0xFFFF) | (static_cast<uint32_t>(high & 0x0F) << 16);
      break;
    case kTimerControl:
      timerControl_ = high;
      if (!(high & kTimer1IrqEnable)) timer1Pending_ = false;
      UpdateIrqLine();
      break;
    case kTimer1Count:
      timer1Count_ = high;
      if (timer1Running_) {  // the new count takes effect from now
        timer1Start_ = timeline_.now;
        timer1Next_ = 1;
      }
      Reschedule();
      break;
    case kSamplingControl:
      samplingControl_ = high;
      break;
    case kReset:
      reset_ = high;
      if (!(high & kResetRun)) Reset();
      UpdateIrqLine();
      break;
    default:
      break;
  }
}

void Gf1::WriteVoiceRegister(Voice& v, uint8_t reg, uint16_t value) {
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  switch (reg) {
    case kVoiceControl:
      v.control = high & ~kVoiceIrqPending;
      break;
    case kFrequencyControl:
      v.frequency = value;
      Retune(v);
      break;
    case kStartAddressHigh:
      v.start = (v.start & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16);
      break;
    case kStartAddressLow:
      v.start = (v.start & 0x1FFF0000) | value;
      break;
    case kEndAddressHigh:
      v.end = (v.end & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16);
      break;
    case kEndAddressLow:
      v.end = (v.end & 0x1FFF0000) | value;
      break;
    case kVolumeRampRate:
      v.rampRate = high;
      Retune(v);
      break;
    case kVolumeRampStart:
      v.rampStart = high;
      break;
    case kVolumeRampEnd:
      v.rampEnd = high;
      break;
    case kCurrentVolume:
      v.volume = static_cast<uint32_t>(value >> 4) << 16;
      break;
    case kCurrentAddressHigh: {
      const int64_t p = v.pos >> 16;
      v.pos = ((p & 0xFFFF) | (static_cast<int64_t>(value & 0x1FFF) << 16)) << 16;
      break;
    }
    case kCurrentAddressLow: {
      const int64_t p = v.pos >> 16;
      v.pos = ((p & 0x1FFF0000) | value) << 16;
      break;
    }
    case kPanPosition:
      v.pan = high & 0x0F;
      break;
    case kVolumeControl:
      v.volumeControl = high & ~kRampIrqPending;
      break;
    default:
      break;
  }
}

void Gf1::StartDma() {
  dmaEnd_ = kNever;
  const bool wordChannel = (dmaControl_ & kDma16BitChannel) != 0;
  const int ch = dmaChannel_;
  // Nothing moves unless the latches are on, the channel is the latched one and its width
  // matches, the transfer goes into sound memory, and the controller has it ready.
  if (!(mixControl_ & kMixLatchesOn) || ch < 0 || (ch >= 4) != wordChannel ||
      (dmaControl_ & kDmaRead) || !dma_.ReadyToRead(ch))
    return;
  const uint64_t bytes = dma_.BytesLeft(ch);
  dmaEnd_ = timeline_.now + EventTime(bytes, 1, kGf1DmaBytesPerSecond);
  dma_.ExpectCompletion(ch, dmaEnd_);
}

void Gf1::FinishDma() {
  CatchUp();  // the transfer's bytes land in sound memory now
  dmaEnd_ = kNever;
  const int ch = dmaChannel_;
  if (ch < 0) return;
  const uint32_t n = dma_.Read(ch, dmaBuffer_);
  const uint32_t start = static_cast<uint32_t>(dmaStart_) << 4;
  // A 16-bit channel gives the address in the card's 16-bit form.
  const uint32_t a = (ch >= 4) ? (start & 0xC0000) + ((start & 0x3FFFF) << 1) : start;
  const bool invert = (dmaControl_ & kDmaInvertMsb) != 0;
  const bool data16 = (dmaControl_ & kDmaData16Bit) != 0;
  for (uint32_t i = 0; i < n && a + i < kGf1MemorySize; ++i) {
    uint8_t b = dmaBuffer_[i];
    if (invert && (!data16 || (i & 1))) b ^= 0x80;
    dram_[a + i] = b;
  }
  dmaControl_ &= ~kDmaEnable;
  if (dmaControl_ & kDmaIrqEnable) dmaPending_ = true;
  UpdateIrqLine();
}

// Steps per mixed frame: Frequency Control / 1024 samples per card frame, and the ramp's
// increment over its divider; straight at the host's rate, times the card's rate over the host's.
void Gf1::Retune(Voice& v) const {
  if (tunedRate_ == 0) return;
  const uint64_t den =
      cardRate_ ? kGf1VoiceClock : static_cast<uint64_t>(activeVoices_) * tunedRate_;
  v.step = static_cast<int64_t>(static_cast<uint64_t>(v.frequency) * 32768 * kGf1VoiceClock / den);
  const uint32_t divider = 1u << (3 * (v.rampRate >> kRampDividerShift));
  v.rampStep = static_cast<uint32_t>(static_cast<uint64_t>(v.rampRate & kRampIncrement) * 65536 *
                                     kGf1VoiceClock / (den * divider));
}

void Gf1::Retune(uint32_t rate) {
  tunedRate_ = rate;
  tunedVoices_ = activeVoices_;
  for (Voice& v : voices_) Retune(v);
  // Card frames per host frame. When the rates differ, a host frame reads between the two
  // card frames around its end one card frame back: both have begun by then.
  const int64_t step =
      cardRate_ ? (int64_t{kGf1VoiceClock} << 32) / (int64_t{activeVoices_} * rate) : kOne;
  const int delay = step == kOne ? 0 : 1;
  // The card's time at the next host frame stays where it was, where the buffer holds it.
  cardPos_ += (cardDelay_ - delay) * kOne + step - cardStep_;
  if (delay == 0) cardPos_ &= ~(kOne - 1);  // on a card frame: copied as it is
  // Frames straight from the voices have no card frame behind them to read: the card's frame
  // clock starts again from the next one.
  cardPos_ = std::max<int64_t>(cardPos_, 0);
  cardStep_ = step;
  cardDelay_ = delay;
}

// Sound up to now, and the card frames begun before now: a change lands in the card frame it
// happens in.
void Gf1::CatchUp() {
  timeline_.CatchUpAudio();
  // At equal rates the host's frames are the card's: none begun before now waits.
  if (cardStep_ != kOne && timeline_.now != cardCaughtUp_) MixCardTo(timeline_.now);
}

void Gf1::MixCardTo(Time t) {
  if (!cardRate_ || tunedRate_ == 0) return;
  cardCaughtUp_ = t;
  const Uint128 host = static_cast<Uint128>(t) * tunedRate_;
  if (host / kNanosPerSecond != hostNext_) return;  // the host's frames are not mixed up to t
  // Card time at the next host frame's start, then on to t.
  const int64_t into = static_cast<int64_t>(static_cast<Uint128>(host % kNanosPerSecond) *
                                            static_cast<uint64_t>(cardStep_) / kNanosPerSecond);
  const int64_t begun = cardPos_ + (1 + cardDelay_) * kOne - cardStep_ + into;
  if (begun > 0) MixCard(std::min(static_cast<size_t>(begun >> 32), kCardBlock));
}

// Card frames up to `upTo` of the buffer, every voice stepped once a frame as the chip does.
void Gf1::MixCard(size_t upTo) {
  if (upTo <= cardFrames_) return;
  int32_t* out = card_.data() + 2 * cardFrames_;
  const size_t n = upTo - cardFrames_;
  std::fill_n(out, 2 * n, 0);
  cardFrames_ = upTo;
  MixVoices(out, n);
}

// Host frames from the card's: linear interpolation, or the frames themselves at equal rates.
void Gf1::Resample(int32_t* __restrict o, size_t frames) {
  const int32_t* c = card_.data();
  int64_t pos = cardPos_;
  if (cardStep_ == kOne && (pos & (kOne - 1)) == 0) {
    const int32_t* from = c + 2 * (pos >> 32);
    for (size_t i = 0; i < 2 * frames; ++i) o[i] += from[i];
  } else {
    const size_t done = hasAvx2_ ? ResampleAvx2(c, o, frames, pos, cardStep_) : 0;
    gf1::Resample(c, o + 2 * done, frames - done, pos + static_cast<int64_t>(done) * cardStep_,
                  cardStep_);
  }
  pos += static_cast<int64_t>(frames) * cardStep_;
  // Keep from the first frame a later host frame reads (the voices have not passed the rest).
  const size_t drop = std::min(static_cast<size_t>(pos >> 32), cardFrames_);
  std::copy(card_.begin() + static_cast<ptrdiff_t>(2 * drop),
            card_.begin() + static_cast<ptrdiff_t>(2 * cardFrames_), card_.begin());
  cardFrames_ -= drop;
  cardPos_ = pos - static_cast<int64_t>(drop) * kOne;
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
    const bool backward = (v.control & kVoiceBackward) != 0;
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
      rampUp = (v.volumeControl & kRampDown) == 0;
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
          if (done < run)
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
        if ((v.volumeControl & kRampLoop) && v.rampStart < v.rampEnd) {
          if (v.volumeControl & kRampBidirectional) {
            v.volumeControl ^= kRampDown;
          } else {
            v.volume = static_cast<uint32_t>(rampUp ? v.rampStart : v.rampEnd) << 20;
          }
        } else {
          v.volumeControl |= kRampStopped;
        }
      }
    }
    if (out != nullptr) out += 2 * run;
    n -= run;
    // At the boundary: loop, turn round, or stop.
    if (moving && v.step > 0 && (backward ? v.pos < bound : v.pos >= bound)) {
      const int64_t s = static_cast<int64_t>(v.start) << 16, e = static_cast<int64_t>(v.end) << 16;
      const int64_t len = e - s;
      if (!(v.control & kVoiceLoop) || len <= 0) {
        v.pos = bound;
        v.control |= kVoiceStopped;
        if (!kRamp || !RampRunning(v.volumeControl)) return;
        MixRun<k16Bit, kRamp>(v, nullptr, n, false);  // the ramp goes on
        return;
      }
      if (v.control & kVoiceBidirectional) {
        v.control ^= kVoiceBackward;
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
  const bool is16 = (v.control & kVoice16Bit) != 0;
  if (is16) {
    ramp ? MixRun<true, true>(v, out, n, audible) : MixRun<true, false>(v, out, n, audible);
  } else {
    ramp ? MixRun<false, true>(v, out, n, audible) : MixRun<false, false>(v, out, n, audible);
  }
}

void Gf1::MixVoices(int32_t* out, size_t n) {
  if (!(reset_ & kResetRun)) return;  // held in reset: nothing runs
  const bool audible = (reset_ & kResetDacEnable) && !(mixControl_ & kMixLineOutOff);
  for (int i = 0; i < activeVoices_; ++i) MixVoice(voices_[i], out, n, audible);
}

void Gf1::Mix(int32_t* stereo, size_t frames, uint64_t firstFrame, uint32_t rate) {
  if (rate != tunedRate_ || activeVoices_ != tunedVoices_) Retune(rate);
  if (!cardRate_) {
    MixVoices(stereo, frames);
    return;
  }
  hostNext_ = firstFrame + frames;
  if (cardStep_ == kOne && cardPos_ == static_cast<int64_t>(cardFrames_) * kOne) {
    // The card's rate is the host's and no frame waits: straight into the host's frames.
    MixVoices(stereo, frames);
    cardFrames_ = 0;
    cardPos_ = 0;
    return;
  }
  while (frames > 0) {
    // As many host frames as the card frames they read leave room for.
    const int64_t room = static_cast<int64_t>(kCardBlock) - 2 - (cardPos_ >> 32);
    const size_t n = static_cast<size_t>(
        std::clamp<int64_t>(room * kOne / cardStep_, 1, static_cast<int64_t>(frames)));
    const int64_t last = cardPos_ + static_cast<int64_t>(n - 1) * cardStep_;
    MixCard(static_cast<size_t>((last + kOne - 1) >> 32) + 1);
    Resample(stereo, n);
    stereo += 2 * n;
    frames -= n;
  }
}

}  // namespace pc
