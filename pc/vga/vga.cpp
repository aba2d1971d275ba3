#include "pc/vga/vga.h"

#include <algorithm>

namespace pc {

namespace {

constexpr uint16_t kDacPelMask = 0x3C6;
constexpr uint16_t kDacReadIndex = 0x3C7;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = 0x3D5;
constexpr uint16_t kInputStatus1 = 0x3DA;

constexpr uint8_t kStatusDisplayDisabled = 0x01;
constexpr uint8_t kStatusVerticalRetrace = 0x08;

constexpr uint8_t kMaximumScanLine = 0x09;

bool IsScrollRegister(uint8_t index) {
  return index == Vga::kPresetRowScan || index == Vga::kStartAddressHigh ||
         index == Vga::kStartAddressLow;
}

}  // namespace

Vga::Vga(Bus& bus, Memory& memory, const Clock& clock) : memory_(memory), clock_(clock) {
  bus.Attach(kDacPelMask, kDacData, this);
  bus.Attach(kCrtcIndex, kCrtcData, this);
  bus.Attach(kInputStatus1, kInputStatus1, this);
  crtc_[kMaximumScanLine] = 0x4F;  // 16-line cells, line doubling off
  base_ = crtc_;
  for (int i = 0; i < 256; ++i) dac_[i] = DefaultDacEntry(static_cast<uint8_t>(i));
  Latch(frame_, 0, 0, 0);
  nextEvent.Set(RetraceStart(nextRetrace_));
}

Time Vga::RetraceStart(uint64_t n) {
  return EventTime(n, 1, kVgaFrameHz);
}

Time Vga::RetraceEnd(uint64_t n) {
  return RetraceStart(n) +
         EventTime(kVgaRetraceLines, 1, uint64_t{kVgaFrameHz} * kVgaLinesPerFrame);
}

uint64_t Vga::FrameShownAt(Time t) {
  const uint64_t n = PeriodsElapsed(t, 1, kVgaFrameHz);
  return t >= RetraceStart(n + 1) ? n + 1 : n;  // EventTime rounds down
}

bool Vga::InRetrace(Time t) const {
  const uint64_t n = FrameShownAt(t);
  return t >= RetraceStart(n) && t < RetraceEnd(n);
}

Time Vga::NextEdge(Time t) const {
  const uint64_t n = FrameShownAt(t);
  if (t >= RetraceStart(n) && t < RetraceEnd(n)) return RetraceEnd(n);
  return RetraceStart(n + 1);
}

uint16_t Vga::startAddress() const {
  return static_cast<uint16_t>((crtc_[kStartAddressHigh] << 8) | crtc_[kStartAddressLow]);
}

uint8_t Vga::In8(uint16_t port, Time& wait) {
  Resolve(clock_.ForegroundHorizon());
  switch (port) {
    case kDacPelMask:
      return 0xFF;
    case kDacReadIndex:
      return dacState_;
    case kDacWriteIndex:
      return dacWriteIndex_;
    case kDacData: {
      const DacEntry& e = dac_[dacReadIndex_];
      const uint8_t v = dacReadComponent_ == 0 ? e.red : dacReadComponent_ == 1 ? e.green : e.blue;
      if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        ++dacReadIndex_;  // wraps at 256
      }
      return v;
    }
    case kCrtcIndex:
      return crtcIndex_;
    case kCrtcData:
      return crtcIndex_ < crtc_.size() ? crtc_[crtcIndex_] : 0xFF;
    case kInputStatus1: {
      const Time now = clock_.Now();
      const uint8_t status = InRetrace(now) ? kStatusVerticalRetrace | kStatusDisplayDisabled : 0;
      // A program polling for the retrace edge: when nothing changed since its last read,
      // it waits for the next edge instead of spinning.
      if (status == lastStatus_) wait = std::min(wait, NextEdge(now));
      if (status == 0 && lastStatus_ > 0 && observer_) observer_();
      lastStatus_ = status;
      return status;
    }
    default:
      return 0xFF;
  }
}

void Vga::Out8(uint16_t port, uint8_t value) {
  Resolve(clock_.ForegroundHorizon());
  switch (port) {
    case kDacReadIndex:
      dacReadIndex_ = value;
      dacReadComponent_ = 0;
      dacState_ = 3;
      break;
    case kDacWriteIndex:
      dacWriteIndex_ = value;
      dacWriteComponent_ = 0;
      dacState_ = 0;
      break;
    case kDacData: {
      const uint8_t v = value & 0x3F;
      if (dacWriteComponent_ == 0) dacWriteLatch_.red = v;
      if (dacWriteComponent_ == 1) dacWriteLatch_.green = v;
      if (dacWriteComponent_ == 2) dacWriteLatch_.blue = v;
      if (++dacWriteComponent_ == 3) {
        dac_[dacWriteIndex_] = dacWriteLatch_;
        dacWriteComponent_ = 0;
        ++dacWriteIndex_;  // wraps at 256
      }
      break;
    }
    case kCrtcIndex:
      crtcIndex_ = value;
      break;
    case kCrtcData:
      if (crtcIndex_ < crtc_.size()) crtc_[crtcIndex_] = value;
      if (IsScrollRegister(crtcIndex_)) writes_.push_back({clock_.Now(), crtcIndex_, value});
      break;
    default:
      break;
  }
}

void Vga::OnEvent(Time t) {
  pending_.push_back({t, nextRetrace_, inRetraceEvent_});
  if (inRetraceEvent_) ++nextRetrace_;
  inRetraceEvent_ = !inRetraceEvent_;
  nextEvent.Set(inRetraceEvent_ ? RetraceEnd(nextRetrace_) : RetraceStart(nextRetrace_));
  Resolve(clock_.ForegroundHorizon());
}

// A write stamped at the latch's own time came after it: the foreground got to that time by
// waiting for it, and everything due then (the latch) happened first.
uint8_t Vga::RegisterAt(uint8_t index, Time t) const {
  uint8_t v = base_[index];
  for (const StampedWrite& w : writes_) {
    if (w.t >= t) break;
    if (w.index == index) v = w.value;
  }
  return v;
}

void Vga::Resolve(Time horizon) {
  while (!pending_.empty() && pending_.front().t <= horizon) {
    const PendingLatch p = pending_.front();
    pending_.pop_front();
    if (!p.end) {
      latchedStart_ = static_cast<uint16_t>((RegisterAt(kStartAddressHigh, p.t) << 8) |
                                            RegisterAt(kStartAddressLow, p.t));
    } else {
      std::lock_guard guard(frameLock_);
      Latch(frame_, p.frame, latchedStart_, RegisterAt(kPresetRowScan, p.t) & 0x1F);
      if (frameObserver_) frameObserver_(frame_);
    }
    // Writes up to this latch are settled history.
    while (!writes_.empty() && writes_.front().t <= p.t) {
      base_[writes_.front().index] = writes_.front().value;
      writes_.pop_front();
    }
  }
}

void Vga::Latch(Frame& f, uint64_t number, uint16_t start, uint8_t presetRowScan) const {
  f.number = number;
  f.startAddress = start;
  f.presetRowScan = presetRowScan;
  f.blinkEnabled = true;
  f.blinkVisible = ((number / kBlinkFrames) & 1) == 0;
  if (!framesShown_) return;
  // The cells from the start address on, in runs up to the plane's end: the copy runs 70
  // times a second, also while nothing is shown. The foreground's writes to the plane hold
  // the device lock, as every caller of this does.
  const uint8_t* plane = memory_.data() + kTextPlaneBase;
  uint32_t cell = start % kTextPlaneCells;
  for (size_t i = 0; i < f.cells.size();) {
    const uint8_t* src = plane + cell * 2;
    const size_t run = std::min<size_t>(kTextPlaneCells - cell, f.cells.size() - i);
    for (size_t k = 0; k < run; ++k)
      f.cells[i + k] = static_cast<uint16_t>(src[2 * k] | (src[2 * k + 1] << 8));
    i += run;
    cell = static_cast<uint32_t>((cell + run) % kTextPlaneCells);
  }
  f.dac = dac_;
}

void Vga::WriteText(uint16_t offset, uint8_t value) {
  memory_.Write8(kTextPlaneBase + offset, value);
}

uint8_t Vga::ReadText(uint16_t offset) const {
  return memory_.Read8(kTextPlaneBase + offset);
}

uint16_t Vga::ReadCell(uint32_t cell) const {
  const auto offset = static_cast<uint16_t>((cell % kTextPlaneCells) * 2);
  return static_cast<uint16_t>(ReadText(offset) |
                               (ReadText(static_cast<uint16_t>(offset + 1)) << 8));
}

Frame Vga::CurrentFrame() const {
  std::lock_guard guard(frameLock_);
  Frame f;
  Latch(f, frame_.number, startAddress(), presetRowScan());
  return f;
}

Frame Vga::LatestFrame() const {
  std::lock_guard guard(frameLock_);
  return frame_;
}

uint64_t Vga::frameCount() const {
  std::lock_guard guard(frameLock_);
  return frame_.number;
}

}  // namespace pc
