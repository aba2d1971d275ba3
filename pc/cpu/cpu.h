#pragma once
// The processor's interrupt flag and its 256 interrupt vectors.
//
// The flag doubles as a lock: while the foreground has interrupts disabled it holds the CPU
// lock, and a live driver delivers an interrupt on its own thread only when it can take that
// lock. So "interrupts disabled" means what it meant on the PC, whichever thread runs the
// handler.
#include <array>
#include <atomic>
#include <cstdint>

#include "pc/shared_lock.h"

namespace pc {

class InterruptHandler {
 public:
  virtual ~InterruptHandler() = default;
  // Runs with interrupts disabled; the handler acknowledges its own interrupt controller.
  virtual void Run() = 0;
};

// A vector holds a handler object; null is an empty vector (iret).
using Vector = InterruptHandler*;

namespace detail {
// How deep in interrupt handlers the calling thread is: a handler runs on whichever thread
// delivered it, and its own flag is always clear.
inline thread_local int tlHandlerDepth = 0;
}  // namespace detail

class Cpu {
 public:
  // As seen by the calling thread: false inside a handler.
  bool InterruptsEnabled() const;
  void Disable();  // cli
  void Enable();   // sti

  // pushf; cli ... popf: nestable.
  class Guard {
   public:
    explicit Guard(Cpu& cpu) : cpu_(cpu), wasEnabled_(cpu.InterruptsEnabled()) {
      if (wasEnabled_) cpu_.Disable();
    }
    ~Guard() {
      if (wasEnabled_) cpu_.Enable();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    Cpu& cpu_;
    bool wasEnabled_;
  };

  Vector GetVector(uint8_t n) const { return vectors_[n]; }
  void SetVector(uint8_t n, Vector v) { vectors_[n] = v; }

  // Delivers an interrupt if the flag allows: with the flag taken, `acknowledge()` asks the
  // controller for the vector (negative: nothing to deliver after all) and the vector's
  // handler runs. Returns false when nothing ran.
  template <typename Acknowledge>
  bool TryDeliver(Acknowledge&& acknowledge) {
    if (!TakeFlag()) return false;
    const int vector = acknowledge();
    if (vector < 0) {
      lock_.unlock();
      return false;
    }
    RunHandler(static_cast<uint8_t>(vector));
    return true;
  }

  // Hook run after sti: the machine delivers what became deliverable.
  void SetEnableHook(void (*hook)(void* machine), void* machine) {
    enableHook_ = hook;
    enableHookMachine_ = machine;
  }

  SharedLock& lock() { return lock_; }
  // The foreground's flag, from any thread.
  bool ForegroundEnabled() const { return foregroundEnabled_.load(); }

 private:
  std::array<Vector, 256> vectors_{};
  std::atomic<bool> foregroundEnabled_ = true;  // false only while the foreground holds lock_
  SharedLock lock_;
  // For delivery, in the header (it runs at every interrupt): takes the flag when an
  // interrupt may come now (not inside a handler, the flag set on every thread); RunHandler
  // runs the vector's handler and gives it back.
  bool TakeFlag() {
    if (detail::tlHandlerDepth > 0) return false;  // handlers never nest
    if (!lock_.try_lock()) return false;
    if (!foregroundEnabled_.load(std::memory_order_relaxed)) {  // this thread disabled them
      lock_.unlock();
      return false;
    }
    return true;
  }
  void RunHandler(uint8_t vector) {
    ++detail::tlHandlerDepth;
    if (Vector v = vectors_[vector]) v->Run();
    --detail::tlHandlerDepth;
    lock_.unlock();
  }

  void (*enableHook_)(void* machine) = nullptr;
  void* enableHookMachine_ = nullptr;
};

}  // namespace pc
