#include "host/program/live_stats.h"

#include <sys/resource.h>

#include <cstdio>

namespace host {

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

}  // namespace

void LiveStats::Attach(pc::Vga& vga) {
  start_ = WallClock::now();
  cpuAtStart_ = CpuSeconds();
  vga.SetRetraceEndObserver([this] { OnFrame(); });
}

// On the foreground's thread only.
void LiveStats::OnFrame() {
  const auto now = WallClock::now();
  if (frames_ > 0) {
    largestGap_ = std::max(largestGap_, now - last_);
  } else {
    first_ = now;
  }
  last_ = now;
  ++frames_;
}

std::string LiveStats::Report() const {
  const double wall = std::chrono::duration<double>(WallClock::now() - start_).count();
  const double cpu = CpuSeconds() - cpuAtStart_;
  const double gapMs = std::chrono::duration<double, std::milli>(largestGap_).count();
  const double span = std::chrono::duration<double>(last_ - first_).count();
  char line[200];
  std::snprintf(line, sizeof line,
                "stats: %llu retrace waits, %.1f a second, largest gap %.1f ms; "
                "CPU %.1f%% of one core over %.1f s",
                static_cast<unsigned long long>(frames_), span > 0 ? (frames_ - 1) / span : 0.0,
                gapMs, wall > 0 ? 100.0 * cpu / wall : 0.0, wall);
  return line;
}

}  // namespace host
