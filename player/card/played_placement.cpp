#include "player/card/played_placement.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "player/core/arithmetic.h"

namespace player::card {

namespace {

using core::RoundUp;

// The bytes a sample takes with its guard: 16-bit data needs a whole sample behind its end.
uint32_t Need(const SampleToPlace& s, bool narrowed) {
  if (s.width == 1 && !narrowed) return s.playEnd + 2;
  return (s.width == 1 ? s.playEnd >> 1 : s.playEnd) + 1;
}

// The free parts of sound memory in address order, each sample given the lowest start that
// holds it.
class FreeSpace {
 public:
  explicit FreeSpace(uint32_t align) : align_(align) {}

  uint32_t Take(uint32_t need, bool insideOneBank) {
    for (size_t i = 0; i < gaps_.size(); ++i) {
      const auto [from, to] = gaps_[i];
      uint64_t start = RoundUp(from, align_);
      if (insideOneBank && start / kBankSize != (start + need - 1) / kBankSize)
        start = (start / kBankSize + 1) * kBankSize;
      if (start + need > to) continue;
      const auto at = static_cast<uint32_t>(start);
      gaps_.erase(gaps_.begin() + static_cast<std::ptrdiff_t>(i));
      if (at + need < to)
        gaps_.insert(gaps_.begin() + static_cast<std::ptrdiff_t>(i), {at + need, to});
      if (from < at) gaps_.insert(gaps_.begin() + static_cast<std::ptrdiff_t>(i), {from, at});
      return at;
    }
    return kNoPlace;
  }

 private:
  uint32_t align_;
  std::vector<std::pair<uint32_t, uint32_t>> gaps_{{0, kSoundMemorySize}};
};

struct Layout {
  std::vector<Placement> places;
  bool allPlaced = true;
};

// The samples of `chosen` placed, 16-bit ones (not narrowed) first, then by size, largest
// first; the rest have no place.
Layout Place(std::span<const SampleToPlace> samples, const std::vector<size_t>& chosen,
             const std::vector<bool>& narrowed, uint32_t align) {
  std::vector<size_t> order = chosen;
  const auto wide = [&](size_t i) { return samples[i].width == 1 && !narrowed[i]; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (wide(a) != wide(b)) return wide(a);
    return Need(samples[a], narrowed[a]) > Need(samples[b], narrowed[b]);
  });
  Layout layout;
  layout.places.resize(samples.size());
  FreeSpace space(align);
  for (const size_t i : order) {
    Placement& p = layout.places[i];
    p.writeAddress = space.Take(Need(samples[i], narrowed[i]), wide(i));
    p.placed = p.writeAddress != kNoPlace;
    p.narrowed = p.placed && samples[i].width == 1 && narrowed[i];
    layout.allPlaced = layout.allPlaced && p.placed;
  }
  return layout;
}

// The chosen samples placed, narrowing the largest 16-bit one left while some do not fit.
Layout PlaceNarrowing(std::span<const SampleToPlace> samples, const std::vector<size_t>& chosen,
                      uint32_t align, std::vector<bool>& narrowed) {
  for (size_t i = 0; i < samples.size(); ++i)
    // A 16-bit sample larger than a bank never goes up whole.
    narrowed[i] = samples[i].width == 1 && Need(samples[i], false) > kBankSize;
  Layout layout = Place(samples, chosen, narrowed, align);
  while (!layout.allPlaced) {
    size_t largest = samples.size();
    for (const size_t i : chosen)
      if (samples[i].width == 1 && !narrowed[i] &&
          (largest == samples.size() || samples[i].playEnd > samples[largest].playEnd))
        largest = i;
    if (largest == samples.size()) break;
    narrowed[largest] = true;
    layout = Place(samples, chosen, narrowed, align);
  }
  return layout;
}

}  // namespace

std::vector<Placement> PlacePlayedSamples(std::span<const SampleToPlace> samples, bool useDma,
                                          std::array<uint32_t, 4>& bankUsed) {
  const uint32_t align = useDma ? 32 : 2;
  std::vector<size_t> chosen;
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].played) chosen.push_back(i);
  std::vector<bool> narrowed(samples.size(), false);
  Layout layout = PlaceNarrowing(samples, chosen, align, narrowed);
  if (!layout.allPlaced) {
    // Even as 8-bit they do not fit: from the smallest up, as many as the memory holds one
    // behind the other, and of those the 16-bit ones narrowed only as far as needed.
    std::stable_sort(chosen.begin(), chosen.end(), [&](size_t a, size_t b) {
      return Need(samples[a], true) < Need(samples[b], true);
    });
    uint64_t total = 0;
    size_t fit = 0;
    while (fit < chosen.size() &&
           (total += RoundUp(Need(samples[chosen[fit]], true), align)) <= kSoundMemorySize)
      ++fit;
    chosen.resize(fit);
    layout = PlaceNarrowing(samples, chosen, align, narrowed);
  }
  bankUsed = {};
  for (size_t i = 0; i < samples.size(); ++i) {
    const Placement& p = layout.places[i];
    if (!p.placed) continue;
    const uint32_t end = p.writeAddress + Need(samples[i], narrowed[i]);
    for (uint32_t b = 0; b < 4; ++b) {
      const uint32_t lo = std::max(p.writeAddress, b * kBankSize);
      const uint32_t hi = std::min(end, (b + 1) * kBankSize);
      if (lo < hi) bankUsed[b] += hi - lo;
    }
  }
  return std::move(layout.places);
}

}  // namespace player::card
