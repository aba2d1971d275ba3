#include "tests/support/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace test {

std::vector<int32_t> AudioCapture::Channel(int side, size_t from, size_t to) const {
  to = std::min(to, frames());
  std::vector<int32_t> out;
  for (size_t i = from; i < to; ++i) out.push_back(samples[2 * i + static_cast<size_t>(side)]);
  return out;
}

double ZeroCrossingFrequency(const std::vector<int32_t>& s, uint32_t rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at =
          static_cast<double>(i - 1) + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * static_cast<double>(rate) / (last - first);
}

double Rms(const std::vector<int32_t>& s) {
  if (s.empty()) return 0;
  double sum = 0;
  for (int32_t v : s) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

int32_t Peak(const std::vector<int32_t>& s) {
  int32_t p = 0;
  for (int32_t v : s) p = std::max(p, std::abs(v));
  return p;
}

}  // namespace test
