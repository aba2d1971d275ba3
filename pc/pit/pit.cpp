#include "pc/pit/pit.h"

#include "pc/pic/ports.h"
#include "pc/pit/ports.h"

namespace pc {

namespace {
constexpr int32_t kSpeakerAmplitude = 6000;
}

Pit::Pit(Bus& bus, Pic& pic, const Timeline& timeline) : pic_(pic), timeline_(timeline) {
  bus.Attach(pit::kChannel0Data, pit::kModeControl, this);
  bus.Attach(0x61, 0x61, this);
  Reschedule();
}

void Pit::Reschedule() {
  nextEvent.Set(periodStart_ + EventTime(nextPeriod_, channel_[0].divisor, kPitHz));
}

void Pit::Load(int channel, uint32_t divisor) {
  channel_[channel].divisor = divisor == 0 ? 65536 : divisor;
  if (channel == 0) {
    periodStart_ = timeline_.now;
    nextPeriod_ = 1;
    Reschedule();
  } else if (channel == 2) {
    timeline_.CatchUpAudio();
    speakerLoadTime_ = timeline_.now;
  }
}

uint8_t Pit::In8(uint16_t port) {
  if (port == 0x61) {
    refreshToggle_ ^= 0x10;
    const uint8_t out2 = speakerOn() ? 0x20 : 0x00;
    return static_cast<uint8_t>((port61_ & 0x0F) | refreshToggle_ | out2);
  }
  return 0;
}

void Pit::Out8(uint16_t port, uint8_t value) {
  if (port == 0x61) {
    if ((value & 0x03) != (port61_ & 0x03)) timeline_.CatchUpAudio();
    port61_ = value;
    return;
  }
  if (port == pit::kModeControl) {
    const int ch = value >> 6;
    if (ch == 3) return;  // read-back command
    const uint8_t access = (value >> 4) & 3;
    if (access == 0) return;  // counter latch
    channel_[ch].access = access;
    channel_[ch].expectHigh = false;
    return;
  }
  const int ch = port - pit::kChannel0Data;
  Channel& c = channel_[ch];
  switch (c.access) {
    case 1:
      Load(ch, value);
      break;
    case 2:
      Load(ch, static_cast<uint32_t>(value) << 8);
      break;
    default:
      if (!c.expectHigh) {
        c.lowByte = value;
        c.expectHigh = true;
      } else {
        c.expectHigh = false;
        Load(ch, static_cast<uint32_t>(c.lowByte) | (static_cast<uint32_t>(value) << 8));
      }
  }
}

// Channel 0's output rises at the start of each period: an edge on IRQ 0.
void Pit::OnEvent(Time) {
  ++nextPeriod_;
  Reschedule();
  pic_.SetLine(0, false);
  pic_.SetLine(0, true);
}

void Pit::Mix(int32_t* stereo, size_t frames, uint64_t firstFrame, uint32_t rate) {
  if (!speakerOn()) return;
  const uint64_t div = channel_[2].divisor;
  // Half periods elapsed since the load, counted from the frame the load fell on.
  const uint64_t loadFrame =
      static_cast<uint64_t>(static_cast<Uint128>(speakerLoadTime_) * rate / kNanosPerSecond);
  for (size_t i = 0; i < frames; ++i) {
    const uint64_t at = firstFrame + i;
    const uint64_t f = at > loadFrame ? at - loadFrame : 0;
    const uint64_t halves = static_cast<uint64_t>(static_cast<Uint128>(f) * 2 * kPitHz /
                                                  (static_cast<uint64_t>(rate) * div));
    const int32_t v = (halves & 1) ? -kSpeakerAmplitude : kSpeakerAmplitude;
    stereo[2 * i] += v;
    stereo[2 * i + 1] += v;
  }
}

void BiosTimerHandler::Run() {
  uint32_t ticks = memory_.Read32(kBiosTickCount) + 1;
  if (ticks >= 0x1800B0) {  // midnight
    ticks = 0;
    memory_.Write8(0x470, 1);
  }
  memory_.Write32(kBiosTickCount, ticks);
  bus_.Out8(pic::kMasterCommand, pic::kNonSpecificEoi);
}

}  // namespace pc
