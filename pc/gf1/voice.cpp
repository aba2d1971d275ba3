#include "pc/gf1/voice.h"

#include <algorithm>
#include <array>

#include "pc/gf1/mix.h"

namespace pc::gf1 {

namespace {

// A run through the widest loops the processor has and the run allows.
template <bool k16Bit>
void MixFrames(const VoiceRun& r, MixPath path) {
  if (path == MixPath::kAvx512 && InsideMemory<k16Bit>(r.pos, r.step, (r.frames + 15) / 16 * 16)) {
    MixRunAvx512<k16Bit>(r);
  } else if (path != MixPath::kScalar &&
             InsideMemory<k16Bit>(r.pos, r.step, (r.frames + 7) / 8 * 8)) {
    MixRunAvx2<k16Bit>(r);
  } else {
    MixRun<k16Bit>(r);
  }
}

}  // namespace

void Voice::Write(uint8_t reg, uint16_t value) {
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  switch (reg) {
    case kVoiceControl:
      control_ = high & ~kVoiceIrqPending;
      break;
    case kFrequencyControl:
      frequency_ = value;
      step_ = int64_t{frequency_} << 15;  // Frequency Control / 1024 samples in 2^-25 units
      break;
    case kStartAddressHigh:
      start_ = (start_ & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16);
      break;
    case kStartAddressLow:
      start_ = (start_ & 0x1FFF0000) | value;
      break;
    case kEndAddressHigh:
      end_ = (end_ & 0xFFFF) | (static_cast<uint32_t>(value & 0x1FFF) << 16);
      break;
    case kEndAddressLow:
      end_ = (end_ & 0x1FFF0000) | value;
      break;
    case kVolumeRampRate:
      rampRate_ = high;
      // The increment in 1/16 of a volume step, updated every 1, 8, 64 or 512 frames.
      rampStep_ = static_cast<uint32_t>(rampRate_ & kRampIncrement)
                  << (16 - 3 * (rampRate_ >> kRampDividerShift));
      break;
    case kVolumeRampStart:
      rampStart_ = high;
      break;
    case kVolumeRampEnd:
      rampEnd_ = high;
      break;
    case kCurrentVolume:
      volume_ = static_cast<uint32_t>(value >> 4) << 16;
      break;
    case kCurrentAddressHigh: {
      const int64_t p = pos_ >> 16;
      pos_ = ((p & 0xFFFF) | (static_cast<int64_t>(value & 0x1FFF) << 16)) << 16;
      break;
    }
    case kCurrentAddressLow: {
      const int64_t p = pos_ >> 16;
      pos_ = ((p & 0x1FFF0000) | value) << 16;
      break;
    }
    case kPanPosition:
      pan_ = high & 0x0F;
      break;
    case kVolumeControl:
      volumeControl_ = high & ~kRampIrqPending;
      break;
    default:
      break;
  }
}

bool Voice::Changes(uint8_t reg, uint16_t value) const {
  const uint8_t high = static_cast<uint8_t>(value >> 8);
  const bool moving = running();
  switch (reg) {
    case kVoiceControl:
      return moving || (high & kVoiceStop) == 0;
    case kFrequencyControl:
      return moving && value != frequency_;
    case kStartAddressHigh:
      return moving && (value & 0x1FFF) != ((start_ >> 16) & 0x1FFF);
    case kStartAddressLow:
      return moving && value != (start_ & 0xFFFF);
    case kEndAddressHigh:
      return moving && (value & 0x1FFF) != ((end_ >> 16) & 0x1FFF);
    case kEndAddressLow:
      return moving && value != (end_ & 0xFFFF);
    case kVolumeRampRate:
      return ramping() && high != rampRate_;
    case kVolumeRampStart:
      return ramping() && high != rampStart_;
    case kVolumeRampEnd:
      return ramping() && high != rampEnd_;
    case kCurrentVolume:
      return ramping() || (moving && volume_ != static_cast<uint32_t>(value >> 4) << 16);
    case kCurrentAddressHigh:
    case kCurrentAddressLow:
      return moving;
    case kPanPosition:
      return moving && (high & 0x0F) != pan_;
    case kVolumeControl:
      return ramping() || (high & kRampStop) == 0;
    default:
      return false;
  }
}

uint16_t Voice::Read(uint8_t reg) const {
  const uint32_t p = static_cast<uint32_t>(pos_ >> 16);
  switch (reg) {
    case kVoiceControl:
      return static_cast<uint16_t>(control_ << 8);
    case kFrequencyControl:
      return frequency_;
    case kStartAddressHigh:
      return static_cast<uint16_t>((start_ >> 16) & 0x1FFF);
    case kStartAddressLow:
      return static_cast<uint16_t>(start_ & 0xFFFF);
    case kEndAddressHigh:
      return static_cast<uint16_t>((end_ >> 16) & 0x1FFF);
    case kEndAddressLow:
      return static_cast<uint16_t>(end_ & 0xFFFF);
    case kVolumeRampRate:
      return static_cast<uint16_t>(rampRate_ << 8);
    case kVolumeRampStart:
      return static_cast<uint16_t>(rampStart_ << 8);
    case kVolumeRampEnd:
      return static_cast<uint16_t>(rampEnd_ << 8);
    case kCurrentVolume:
      return static_cast<uint16_t>((volume_ >> 16) << 4);
    case kCurrentAddressHigh:
      return static_cast<uint16_t>((p >> 16) & 0x1FFF);
    case kCurrentAddressLow:
      return static_cast<uint16_t>(p & 0xFFFF);
    case kPanPosition:
      return static_cast<uint16_t>(pan_ << 8);
    case kVolumeControl:
      return static_cast<uint16_t>(volumeControl_ << 8);
    default:
      return 0;
  }
}

void Voice::Mix(const uint8_t* dram, int32_t* out, size_t n, bool audible, MixPath path) {
  if (!running()) {
    // Only the ramp moves: its handling, run silently.
    if (ramping()) MixRun<false, true>(dram, nullptr, n, false, path);
    return;
  }
  const bool is16 = (control_ & kVoice16Bit) != 0;
  if (is16) {
    ramping() ? MixRun<true, true>(dram, out, n, audible, path)
              : MixRun<true, false>(dram, out, n, audible, path);
  } else {
    ramping() ? MixRun<false, true>(dram, out, n, audible, path)
              : MixRun<false, false>(dram, out, n, audible, path);
  }
}

template <bool k16Bit, bool kRamp>
void Voice::MixRun(const uint8_t* mem, int32_t* out, size_t n, bool audible, MixPath path) {
  const bool moving = running();
  while (n > 0) {
    size_t run = n;
    // Frames until the address passes the boundary it is heading for.
    const bool backward = (control_ & kVoiceBackward) != 0;
    const int64_t bound = static_cast<int64_t>(backward ? start_ : end_) << 16;
    if (moving && step_ > 0) {
      const int64_t gap = backward ? pos_ - bound : bound - pos_;
      // Only a boundary within reach needs the division.
      if (gap < step_ * static_cast<int64_t>(run)) {
        int64_t k;
        if (backward) {
          k = gap < 0 ? 0 : gap / step_ + 1;
        } else {
          k = gap <= 0 ? 0 : (gap + step_ - 1) / step_;
        }
        run = static_cast<size_t>(std::min<int64_t>(k, static_cast<int64_t>(run)));
      }
    }
    // Frames until a ramp reaches its bound.
    bool rampUp = false;
    uint32_t rampTarget = 0;
    if (kRamp && ramping()) {
      rampUp = (volumeControl_ & kRampDown) == 0;
      rampTarget = static_cast<uint32_t>(rampUp ? rampEnd_ : rampStart_) << 20;
      size_t k = 0;
      if (rampUp ? volume_ < rampTarget : volume_ > rampTarget) {
        const uint32_t gap = rampUp ? rampTarget - volume_ : volume_ - rampTarget;
        k = rampStep_ == 0 ? n : (gap + rampStep_ - 1) / rampStep_;
      }
      run = std::min(run, k);
    }

    if (run > 0 && moving && audible && out != nullptr) {
      const int32_t pl = kPanLeft[pan_], pr = kPanRight[pan_];
      const bool ramp = kRamp && ramping();
      const int32_t rampStep = ramp ? static_cast<int32_t>(rampUp ? rampStep_ : 0u - rampStep_) : 0;
      // A steady voice of no gain adds nothing.
      if (ramp || SideGain(volume_, pl) != 0 || SideGain(volume_, pr) != 0)
        MixFrames<k16Bit>(
            {mem, out, run, pos_, backward ? -step_ : step_, volume_, rampStep, pl, pr}, path);
    }
    // Advance the state over the run.
    if (moving) pos_ += (backward ? -step_ : step_) * static_cast<int64_t>(run);
    if (kRamp && ramping()) {
      const uint32_t gap = rampUp ? (volume_ < rampTarget ? rampTarget - volume_ : 0)
                                  : (volume_ > rampTarget ? volume_ - rampTarget : 0);
      const uint64_t d = static_cast<uint64_t>(rampStep_) * run;
      if (d < gap) {
        volume_ = rampUp ? volume_ + static_cast<uint32_t>(d) : volume_ - static_cast<uint32_t>(d);
      } else {
        volume_ = rampTarget;
        if ((volumeControl_ & kRampLoop) && rampStart_ < rampEnd_) {
          if (volumeControl_ & kRampBidirectional) {
            volumeControl_ ^= kRampDown;
          } else {
            volume_ = static_cast<uint32_t>(rampUp ? rampStart_ : rampEnd_) << 20;
          }
        } else {
          volumeControl_ |= kRampStopped;
        }
      }
    }
    if (out != nullptr) out += 2 * run;
    n -= run;
    // At the boundary: loop, turn round, or stop.
    if (moving && step_ > 0 && (backward ? pos_ < bound : pos_ >= bound)) {
      const int64_t s = static_cast<int64_t>(start_) << 16, e = static_cast<int64_t>(end_) << 16;
      const int64_t len = e - s;
      if (!(control_ & kVoiceLoop) || len <= 0) {
        pos_ = bound;
        control_ |= kVoiceStopped;
        if (!kRamp || !ramping()) return;
        MixRun<k16Bit, kRamp>(mem, nullptr, n, false, path);  // the ramp goes on
        return;
      }
      if (control_ & kVoiceBidirectional) {
        control_ ^= kVoiceBackward;
        pos_ = backward ? s + (s - pos_) % len : e - (pos_ - e) % len;
      } else {
        pos_ = backward ? e - (s - pos_) % len : s + (pos_ - e) % len;
      }
    }
    if (!moving && !(kRamp && ramping())) return;
  }
}

}  // namespace pc::gf1
