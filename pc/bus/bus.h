#pragma once
// Port I/O dispatch: devices claim port ranges; the system's code reads and writes ports.
// Unclaimed ports read 0xFF and ignore writes. An optional trace records every access in
// order, so tests can check the order of port writes.
#include <cstdint>
#include <mutex>
#include <vector>

#include "pc/shared_lock.h"
#include "pc/time.h"
#include "pc/zeroed.h"

namespace pc {

class Clock;

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t In8(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  // 16-bit accesses default to the low byte at `port` and the high byte at `port + 1`,
  // which is what a word access does on the ISA bus for 8-bit devices.
  virtual uint16_t In16(uint16_t port);
  virtual void Out16(uint16_t port, uint16_t value);
};

struct PortAccess {
  enum class Kind : uint8_t { kIn8, kOut8, kIn16, kOut16 };
  Kind kind;
  uint16_t port;
  uint16_t value;
  bool operator==(const PortAccess&) const = default;
};

class Bus {
 public:
  void Attach(uint16_t first, uint16_t last, PortDevice* device);
  void Detach(PortDevice* device);
  PortDevice* DeviceAt(uint16_t port) const { return ports_[port]; }

  uint8_t In8(uint16_t port);
  // In the header: the sequencer writes several ports at every interrupt, and the call is a
  // good part of each write's cost.
  void Out8(uint16_t port, uint8_t value) {
    std::lock_guard guard(lock_);
    Record(PortAccess::Kind::kOut8, port, value);
    if (PortDevice* d = ports_[port]) d->Out8(port, value);
  }
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);

  // Trace of accesses, for tests. Tracing reads and writes, or writes only.
  void StartTrace(bool includeReads = true);
  std::vector<PortAccess> StopTrace();
  const std::vector<PortAccess>& trace() const { return trace_; }

  // The lock that keeps port accesses from the foreground and the audio thread's mixing
  // apart. Live drivers hold it while they advance the machine.
  SharedLock& deviceLock() { return lock_; }

  // A device whose status a program polls calls this from a read that found nothing new:
  // once that access is over (and the device lock released) its reader waits until t. The
  // wait belongs to the access and the thread that made it, never to another.
  static void RequestWait(Time t);
  void SetClock(Clock* clock) { clock_ = clock; }

 private:
  void Record(PortAccess::Kind kind, uint16_t port, uint16_t value) {
    if (tracing_) [[unlikely]]
      RecordTraced(kind, port, value);
  }
  void RecordTraced(PortAccess::Kind kind, uint16_t port, uint16_t value);
  void FinishAccess(Time wait);

  ZeroedVector<PortDevice*> ports_ = ZeroedVector<PortDevice*>(65536);
  struct Claim {
    uint16_t first, last;
    PortDevice* device;
  };
  std::vector<Claim> claims_;  // so a detach clears what was claimed, not the whole table
  std::vector<PortAccess> trace_;
  bool tracing_ = false;
  bool traceReads_ = true;
  SharedLock lock_;
  Clock* clock_ = nullptr;
};

}  // namespace pc
