#pragma once
// How a live run kept pace, for --stats: completed waits for a retrace (one per frame the
// viewer shows) per wall second from the first to the last, the largest wall-time gap
// between two, and the CPU time the process used over the whole run.
#include <chrono>
#include <cstdint>
#include <string>

#include "pc/vga/vga.h"

namespace host {

class LiveStats {
 public:
  // Starts counting the adapter's retrace waits; the adapter must outlive the counting.
  void Attach(pc::Vga& vga);
  std::string Report() const;

 private:
  using WallClock = std::chrono::steady_clock;
  void OnFrame();

  WallClock::time_point start_ = WallClock::now();
  WallClock::time_point first_{}, last_{};
  uint64_t frames_ = 0;
  WallClock::duration largestGap_{};
  double cpuAtStart_ = 0;
};

}  // namespace host
