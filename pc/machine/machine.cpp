#include "pc/machine/machine.h"

#include <algorithm>

namespace pc {

namespace {
constexpr size_t kMixBlock = 1024;
}

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      pic(bus),
      pit(bus, pic, timeline),
      dma(bus, memory, *this),
      gf1(bus, pic, dma, timeline, {config_.gusBasePort, config_.gusIrq, config_.gusDma}),
      keyboard(memory),
      vga(bus, memory, *this),
      dos(memory, config_.diskRoot, config_.environment),
      runtime(memory, bus, *this, keyboard, dos),
      biosTimer_(bus, memory) {
  bus.SetClock(this);
  timeline.catchUpAudio = [this] { MixTo(timeline.now); };
  cpu.SetVector(0x08, &biosTimer_);
  cpu.SetEnableHook([this] { DeliverInterrupts(); });
  AddScheduled(&pit);
  AddScheduled(&keyboard);
  AddScheduled(&vga);
  AddAudioSource(&pit);
  AddScheduled(&gf1);
  AddAudioSource(&gf1);
  mixBuffer_.resize(2 * kMixBlock);
  outBuffer_.resize(2 * kMixBlock);
}

Machine::~Machine() {
  bus.SetClock(nullptr);
}

Time Machine::Now() const {
  return driver_ ? driver_->Now(*this) : timeline.now;
}

void Machine::WaitUntil(Time t) {
  if (driver_) {
    driver_->WaitUntil(*this, t);
  } else {
    RunUntil(t);
  }
}

void Machine::RunUntil(Time t) {
  std::lock_guard guard(bus.deviceLock());
  if (running_ || t <= timeline.now) return;  // a wait from inside an event cannot move time
  running_ = true;
  for (;;) {
    Time next = kNever;
    Scheduled* due = nullptr;
    for (Scheduled* s : scheduled_) {
      const Time e = s->NextEventTime();
      if (e < next) {
        next = e;
        due = s;
      }
    }
    if (due == nullptr || next > t) break;
    next = std::max(next, timeline.now);
    timeline.now = next;  // sound is mixed up to here when a device's change needs it
    due->OnEvent(next);
    DeliverInterrupts();
  }
  MixTo(t);
  timeline.now = t;
  running_ = false;
}

void Machine::DeliverInterrupts() {
  for (int i = 0; i < 16; ++i) {
    bool deliverable = false;
    {
      std::lock_guard guard(bus.deviceLock());
      deliverable = pic.PendingVector().has_value();
    }
    if (!deliverable) return;
    uint8_t vector = 0;
    auto acknowledge = [&] {
      std::lock_guard guard(bus.deviceLock());
      const auto v = pic.PendingVector();
      if (!v) return false;
      pic.Acknowledge();
      vector = *v;
      return true;
    };
    if (!cpu.TryDeliver(acknowledge, vector)) return;
  }
}

void Machine::MixTo(Time t) {
  const uint64_t target =
      static_cast<uint64_t>(static_cast<Uint128>(t) * config_.audioRate / kNanosPerSecond);
  while (framesMixed_ < target) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kMixBlock, target - framesMixed_));
    std::fill_n(mixBuffer_.begin(), 2 * n, 0);
    for (AudioSource* a : audio_) a->Mix(mixBuffer_.data(), n, framesMixed_, config_.audioRate);
    if (sink_) {
      for (size_t i = 0; i < 2 * n; ++i)
        outBuffer_[i] = static_cast<int16_t>(std::clamp<int32_t>(mixBuffer_[i], -32768, 32767));
      sink_->Write(outBuffer_.data(), n);
    }
    framesMixed_ += n;
  }
}

}  // namespace pc
