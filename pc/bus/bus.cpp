#include "pc/bus/bus.h"

#include <algorithm>

#include "pc/clock.h"

namespace pc {

uint16_t PortDevice::In16(uint16_t port) {
  const uint8_t low = In8(port);
  const uint8_t high = In8(static_cast<uint16_t>(port + 1));
  return static_cast<uint16_t>(low | (high << 8));
}

void PortDevice::Out16(uint16_t port, uint16_t value) {
  Out8(port, static_cast<uint8_t>(value & 0xFF));
  Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void Bus::Attach(uint16_t first, uint16_t last, PortDevice* device) {
  for (uint32_t p = first; p <= last; ++p) ports_[p] = device;
  claims_.push_back({first, last, device});
}

void Bus::Detach(PortDevice* device) {
  for (const Claim& c : claims_) {
    if (c.device != device) continue;
    for (uint32_t p = c.first; p <= c.last; ++p)
      if (ports_[p] == device) ports_[p] = nullptr;
  }
  std::erase_if(claims_, [device](const Claim& c) { return c.device == device; });
}

// Out of line: the port path without a trace stays short.
__attribute__((noinline)) void Bus::RecordTraced(PortAccess::Kind kind, uint16_t port,
                                                 uint16_t value) {
  const bool isRead = kind == PortAccess::Kind::kIn8 || kind == PortAccess::Kind::kIn16;
  if (isRead && !traceReads_) return;
  trace_.push_back({kind, port, value});
}

namespace {

// The wait asked for by the read in progress on this thread, if any.
thread_local Time* tlAccessWait = nullptr;

// Collects what the devices ask for during one read.
class AccessWait {
 public:
  AccessWait() : outer_(tlAccessWait) { tlAccessWait = &wait; }
  ~AccessWait() { tlAccessWait = outer_; }
  AccessWait(const AccessWait&) = delete;
  AccessWait& operator=(const AccessWait&) = delete;
  Time wait = kNever;

 private:
  Time* outer_;
};

}  // namespace

void Bus::RequestWait(Time t) {
  if (tlAccessWait != nullptr) *tlAccessWait = std::min(*tlAccessWait, t);
}

void Bus::FinishAccess(Time wait) {
  if (wait != kNever && clock_ != nullptr) clock_->WaitUntil(wait);
}

uint8_t Bus::In8(uint16_t port) {
  uint8_t value = 0xFF;
  AccessWait access;
  {
    std::lock_guard guard(lock_);
    if (PortDevice* d = ports_[port]) value = d->In8(port);
    Record(PortAccess::Kind::kIn8, port, value);
  }
  FinishAccess(access.wait);
  return value;
}

uint16_t Bus::In16(uint16_t port) {
  uint16_t value = 0xFFFF;
  AccessWait access;
  {
    std::lock_guard guard(lock_);
    if (PortDevice* d = ports_[port]) value = d->In16(port);
    Record(PortAccess::Kind::kIn16, port, value);
  }
  FinishAccess(access.wait);
  return value;
}

void Bus::Out16(uint16_t port, uint16_t value) {
  std::lock_guard guard(lock_);
  Record(PortAccess::Kind::kOut16, port, value);
  if (PortDevice* d = ports_[port]) d->Out16(port, value);
}

void Bus::StartTrace(bool includeReads) {
  std::lock_guard guard(lock_);
  trace_.clear();
  tracing_ = true;
  traceReads_ = includeReads;
}

std::vector<PortAccess> Bus::StopTrace() {
  std::lock_guard guard(lock_);
  tracing_ = false;
  return std::move(trace_);
}

}  // namespace pc
