#pragma once
// Port I/O dispatch: each port holds the handlers its device claimed it with, called straight
// from the table (no virtual call, no lock while the machine runs alone); the system's code
// reads and writes ports. Unclaimed ports read 0xFF and ignore writes. An optional trace
// records every access in order, so tests can check the order of port writes.
//
// A read that finds nothing new may tell its reader to wait (a status a program polls): the
// handler lowers the access's `wait`, and once the access is over (and the device lock
// released) the bus hands that wait to the machine's clock. The wait belongs to the access and
// the thread that made it, never to another.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <vector>

#include "pc/shared_lock.h"
#include "pc/time.h"
#include "pc/zeroed.h"

namespace pc {

class Clock;

// What a device does with the accesses to one port. A word read, and a word write whose
// handler is left null, is the low byte at `port` and the high byte at `port + 1`, each
// through its own port's handler, as a word access does on the ISA bus for 8-bit devices.
struct PortHandler {
  using In8Fn = uint8_t (*)(void* device, uint16_t port, Time& wait);
  using Out8Fn = void (*)(void* device, uint16_t port, uint8_t value);
  using Out16Fn = void (*)(void* device, uint16_t port, uint16_t value);
  void* device;
  In8Fn in8;
  Out8Fn out8;
  Out16Fn out16;

  // A device's own In8(port) or In8(port, wait) and Out8(port, value) as one handler.
  template <typename D>
  static PortHandler Of(D* device) {
    return {device,
            [](void* d, uint16_t port, Time& wait) -> uint8_t {
              if constexpr (requires(D & x) { x.In8(port, wait); }) {
                return static_cast<D*>(d)->In8(port, wait);
              } else {
                return static_cast<D*>(d)->In8(port);
              }
            },
            [](void* d, uint16_t port, uint8_t value) { static_cast<D*>(d)->Out8(port, value); },
            nullptr};
  }
};
static_assert(std::is_trivial_v<PortHandler> && sizeof(PortHandler) == 32);

struct PortAccess {
  enum class Kind : uint8_t { kIn8, kOut8, kIn16, kOut16 };
  Kind kind;
  uint16_t port;
  uint16_t value;
  bool operator==(const PortAccess&) const = default;
};

class Bus {
 public:
  // Claims ports first..last for the handler, over whatever claimed them before.
  void Attach(uint16_t first, uint16_t last, const PortHandler& handler);
  template <typename D>
  void Attach(uint16_t first, uint16_t last, D* device) {
    Attach(first, last, PortHandler::Of(device));
  }
  // Frees the ports the device still holds.
  void Detach(const void* device);
  // What a port does now (device null: unclaimed), so a test can sit in front of it.
  const PortHandler& HandlerAt(uint16_t port) const { return ports_[port]; }

  // In the header: the sequencer reaches several ports at every interrupt, and the call is a
  // good part of each access's cost.
  uint8_t In8(uint16_t port) {
    if (careful_.load(std::memory_order_relaxed)) [[unlikely]]
      return In8Carefully(port);
    Time wait = kNever;
    const uint8_t value = Read8(port, wait);
    if (wait != kNever) [[unlikely]]
      Wait(wait);
    return value;
  }
  void Out8(uint16_t port, uint8_t value) {
    if (careful_.load(std::memory_order_relaxed)) [[unlikely]]
      return Out8Carefully(port, value);
    Write8(port, value);
  }
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value) {
    if (careful_.load(std::memory_order_relaxed)) [[unlikely]]
      return Out16Carefully(port, value);
    Write16(port, value);
  }

  // Trace of accesses, for tests. Tracing reads and writes, or writes only.
  void StartTrace(bool includeReads = true);
  std::vector<PortAccess> StopTrace();
  const std::vector<PortAccess>& trace() const { return trace_; }

  // The lock that keeps port accesses from the foreground and the audio thread's mixing
  // apart. Live drivers hold it while they advance the machine.
  SharedLock& deviceLock() { return lock_; }
  // While the machine is shared between threads, every access takes the device lock; alone,
  // none does (see SharedLock).
  void SetShared(bool on);

  // Where a read's wait goes: the machine's clock (none: reads never wait).
  void SetClock(Clock* clock) { clock_ = clock; }

 private:
  uint8_t Read8(uint16_t port, Time& wait) {
    const PortHandler& h = ports_[port];
    return h.in8 != nullptr ? h.in8(h.device, port, wait) : 0xFF;
  }
  void Write8(uint16_t port, uint8_t value) {
    const PortHandler& h = ports_[port];
    if (h.out8 != nullptr) h.out8(h.device, port, value);
  }
  uint16_t Read16(uint16_t port, Time& wait);
  void Write16(uint16_t port, uint16_t value) {
    const PortHandler& h = ports_[port];
    if (h.out16 != nullptr) {
      h.out16(h.device, port, value);
    } else {
      Write8(port, static_cast<uint8_t>(value & 0xFF));
      Write8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    }
  }
  // With the device lock and the trace: a shared machine, or a test watching.
  uint8_t In8Carefully(uint16_t port);
  void Out8Carefully(uint16_t port, uint8_t value);
  void Out16Carefully(uint16_t port, uint16_t value);
  void Record(PortAccess::Kind kind, uint16_t port, uint16_t value);
  void Wait(Time t);
  void UpdateCare() { careful_.store(tracing_ || shared_, std::memory_order_relaxed); }

  ZeroedVector<PortHandler> ports_ = ZeroedVector<PortHandler>(65536);
  struct Claim {
    uint16_t first, last;
    const void* device;
  };
  std::vector<Claim> claims_;  // so a detach clears what was claimed, not the whole table
  std::vector<PortAccess> trace_;
  std::atomic<bool> careful_ = false;
  bool tracing_ = false;
  bool traceReads_ = true;
  bool shared_ = false;
  SharedLock lock_;
  Clock* clock_ = nullptr;
};

}  // namespace pc
