#pragma once
// A recursive lock that locks only while the machine is shared between threads (a live time
// source's thread, a screen shown from another thread). A render in virtual time runs on one
// thread, and there the device and interrupt locks would cost a fifth of its time for nothing.
//
// Sharing is switched on and off only by the one thread running the machine alone, and never
// while it holds the lock.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pc {

class SharedLock {
 public:
  void lock() {
    if (shared()) {
      mutex_.lock();
    } else {
      ++soloDepth_;
    }
  }
  void unlock() {
    if (shared()) {
      mutex_.unlock();
    } else {
      --soloDepth_;
    }
  }
  bool try_lock() {
    if (shared()) return mutex_.try_lock();
    ++soloDepth_;
    return true;
  }

  void SetShared(bool on) {
    if (on && soloDepth_ != 0) {
      // Another thread would unlock what was never locked.
      std::fputs("pc::SharedLock: shared while held\n", stderr);
      std::abort();
    }
    shared_.store(on, std::memory_order_relaxed);
  }

 private:
  bool shared() const { return shared_.load(std::memory_order_relaxed); }

  std::atomic<bool> shared_ = false;
  int soloDepth_ = 0;  // held alone, by the one thread
  std::recursive_mutex mutex_;
};

}  // namespace pc
