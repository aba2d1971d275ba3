#include "pc/bus/bus.h"

#include <algorithm>

#include "pc/clock.h"

namespace pc {

void Bus::Attach(uint16_t first, uint16_t last, const PortHandler& handler) {
  for (uint32_t p = first; p <= last; ++p) ports_[p] = handler;
  claims_.push_back({first, last, handler.device});
}

void Bus::Detach(const void* device) {
  for (const Claim& c : claims_) {
    if (c.device != device) continue;
    for (uint32_t p = c.first; p <= c.last; ++p)
      if (ports_[p].device == device) ports_[p] = PortHandler{};
  }
  std::erase_if(claims_, [device](const Claim& c) { return c.device == device; });
}

void Bus::SetShared(bool on) {
  lock_.SetShared(on);
  shared_ = on;
  UpdateCare();
}

uint16_t Bus::Read16(uint16_t port, Time& wait) {
  const uint8_t low = Read8(port, wait);
  const uint8_t high = Read8(static_cast<uint16_t>(port + 1), wait);
  return static_cast<uint16_t>(low | (high << 8));
}

uint16_t Bus::In16(uint16_t port) {
  Time wait = kNever;
  uint16_t value;
  if (careful_.load(std::memory_order_relaxed)) {
    std::lock_guard guard(lock_);
    value = Read16(port, wait);
    Record(PortAccess::Kind::kIn16, port, value);
  } else {
    value = Read16(port, wait);
  }
  if (wait != kNever) Wait(wait);
  return value;
}

uint8_t Bus::In8Carefully(uint16_t port) {
  Time wait = kNever;
  uint8_t value;
  {
    std::lock_guard guard(lock_);
    value = Read8(port, wait);
    Record(PortAccess::Kind::kIn8, port, value);
  }
  if (wait != kNever) Wait(wait);
  return value;
}

void Bus::Out8Carefully(uint16_t port, uint8_t value) {
  std::lock_guard guard(lock_);
  Record(PortAccess::Kind::kOut8, port, value);
  Write8(port, value);
}

void Bus::Out16Carefully(uint16_t port, uint16_t value) {
  std::lock_guard guard(lock_);
  Record(PortAccess::Kind::kOut16, port, value);
  Write16(port, value);
}

void Bus::Record(PortAccess::Kind kind, uint16_t port, uint16_t value) {
  if (!tracing_) return;
  const bool isRead = kind == PortAccess::Kind::kIn8 || kind == PortAccess::Kind::kIn16;
  if (isRead && !traceReads_) return;
  trace_.push_back({kind, port, value});
}

void Bus::Wait(Time t) {
  if (clock_ != nullptr) clock_->WaitUntil(t);
}

void Bus::StartTrace(bool includeReads) {
  std::lock_guard guard(lock_);
  trace_.clear();
  tracing_ = true;
  traceReads_ = includeReads;
  UpdateCare();
}

std::vector<PortAccess> Bus::StopTrace() {
  std::lock_guard guard(lock_);
  tracing_ = false;
  UpdateCare();
  return std::move(trace_);
}

}  // namespace pc
