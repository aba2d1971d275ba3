#include "player/card/played_placement.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace player::card {
namespace {

constexpr uint32_t K = 1024;

struct Expected {
  std::vector<bool> placed;
  std::vector<bool> narrowed;
};

struct Case {
  std::string what;
  std::vector<SampleToPlace> samples;
  bool useDma = false;
  Expected expected;
};

// What every placement keeps to: placed samples inside sound memory, none over another, a
// 16-bit one whole inside one bank, starts aligned, and the banks' counts their bytes.
void ExpectSound(const Case& c, const std::vector<Placement>& places,
                 const std::array<uint32_t, 4>& bankUsed) {
  struct Span {
    uint32_t from, to;
  };
  std::vector<Span> taken;
  uint64_t bytes = 0;
  for (size_t i = 0; i < places.size(); ++i) {
    const Placement& p = places[i];
    const SampleToPlace& s = c.samples[i];
    if (!p.placed) {
      EXPECT_EQ(p.writeAddress, kNoPlace) << c.what << " sample " << i;
      continue;
    }
    EXPECT_TRUE(s.played) << c.what << " sample " << i;
    const bool wide = s.width == 1 && !p.narrowed;
    const uint32_t need = wide ? s.playEnd + 2 : (s.width == 1 ? s.playEnd / 2 : s.playEnd) + 1;
    EXPECT_EQ(p.writeAddress % (c.useDma ? 32 : 2), 0u) << c.what << " sample " << i;
    EXPECT_LE(p.writeAddress + need, kSoundMemorySize) << c.what << " sample " << i;
    if (wide) {
      EXPECT_EQ(p.writeAddress / kBankSize, (p.writeAddress + need - 1) / kBankSize)
          << c.what << " sample " << i;
    }
    for (const Span& t : taken)
      EXPECT_TRUE(p.writeAddress >= t.to || p.writeAddress + need <= t.from)
          << c.what << " sample " << i << " lies over another";
    taken.push_back({p.writeAddress, p.writeAddress + need});
    bytes += need;
  }
  EXPECT_EQ(std::accumulate(bankUsed.begin(), bankUsed.end(), uint64_t{0}), bytes) << c.what;
}

TEST(PlacePlayedSamples, PlacesThePlayedOnesAsTightlyAsTheBanksAllow) {
  const Case cases[] = {
      {"what is not played gets no place, and leaves room for what is",
       {{600 * K, 0, false}, {300 * K, 0, true}, {500 * K, 0, true}, {200 * K, 1, true}},
       false,
       {{false, true, true, true}, {false, false, false, false}}},
      // In the file's order the 8-bit ones would split the banks so that no bank holds a
      // 16-bit one whole.
      {"16-bit ones first, each inside a bank; 8-bit ones in the gaps and across banks",
       {{130 * K, 0, true},
        {200 * K, 1, true},
        {130 * K, 0, true},
        {200 * K, 1, true},
        {130 * K, 0, true},
        {50 * K, 0, true}},
       true,
       {std::vector<bool>(6, true), std::vector<bool>(6, false)}},
      {"while they do not fit, the largest 16-bit one goes up as 8-bit",
       {{250 * K, 1, true},
        {250 * K, 1, true},
        {251 * K, 1, true},
        {250 * K, 1, true},
        {252 * K, 1, true}},
       false,
       {std::vector<bool>(5, true), {false, false, true, false, true}}},
      {"a 16-bit one larger than a bank always goes up as 8-bit",
       {{300 * K, 1, true}, {10 * K, 1, true}},
       false,
       {{true, true}, {true, false}}},
      {"when even as 8-bit they do not fit, the largest are left out, the rest stay whole",
       {{100 * K, 0, true},
        {700 * K, 0, true},
        {50 * K, 0, true},
        {300 * K, 0, true},
        {20 * K, 1, true}},
       false,
       {{true, false, true, true, true}, std::vector<bool>(5, false)}},
  };
  for (const Case& c : cases) {
    std::array<uint32_t, 4> bankUsed{1, 2, 3, 4};
    const std::vector<Placement> places = PlacePlayedSamples(c.samples, c.useDma, bankUsed);
    ASSERT_EQ(places.size(), c.samples.size()) << c.what;
    std::vector<bool> placed, narrowed;
    for (const Placement& p : places) {
      placed.push_back(p.placed);
      narrowed.push_back(p.narrowed);
    }
    EXPECT_EQ(placed, c.expected.placed) << c.what;
    EXPECT_EQ(narrowed, c.expected.narrowed) << c.what;
    ExpectSound(c, places, bankUsed);
  }
}

}  // namespace
}  // namespace player::card
