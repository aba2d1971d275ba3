#include "pc/gf1/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace pc::gf1 {
namespace {

// A card whose frames say where they are: the j-th it makes is 64 j on the left, -j on the
// right (or `level` on both). Its frames start after the resampler's first two.
struct Card {
  explicit Card(CardResampler& r) : r(r), next(r.complete()) {}
  int32_t Left(int64_t j) const { return level ? level : static_cast<int32_t>(64 * j); }
  int32_t Right(int64_t j) const { return level ? level : -static_cast<int32_t>(j); }
  void Frames(int32_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i, ++made) {
      out[2 * i] += Left(made);
      out[2 * i + 1] += Right(made);
    }
  }
  void Pull(int32_t* out, size_t frames, uint64_t first) {
    r.Pull(
        out, frames, first,
        [this](uint64_t frame) {
          Frames(r.At(next), frame - next);
          next = frame;
        },
        [this](int32_t* o, size_t n) {
          Frames(o, n);
          next += n;
        });
  }
  CardResampler& r;
  uint64_t next;
  int64_t made = 0;
  int32_t level = 0;
};

// Host frames pulled in chunks of odd sizes.
std::vector<int32_t> Pull(size_t frames, Card& card) {
  std::vector<int32_t> out(2 * frames, 0);
  for (size_t done = 0, chunk = 1; done < frames; done += chunk, chunk = chunk * 3 % 997 + 1) {
    chunk = std::min(chunk, frames - done);
    card.Pull(out.data() + 2 * done, chunk, done);
  }
  return out;
}

TEST(CardResampler, AtEqualRatesTheCardsFramesAreTheHostsFrames) {
  for (bool avx2 : {false, true}) {
    CardResampler r;
    r.UseAvx2(avx2 && __builtin_cpu_supports("avx2"));
    r.SetStep(CardResampler::kOne);
    Card card(r);
    const auto out = Pull(5000, card);
    for (size_t h = 0; h < 5000; ++h) {
      ASSERT_EQ(out[2 * h], static_cast<int32_t>(64 * h)) << h;
      ASSERT_EQ(out[2 * h + 1], -static_cast<int32_t>(h)) << h;
    }
  }
}

// Each host frame weighs the two card frames around its end one card frame back: host frame h
// at card time (h + 1) step - 1, counted from the first card frame.
TEST(CardResampler, BetweenRatesEachHostFrameInterpolatesOneCardFrameLate) {
  for (uint32_t voices : {16, 20, 32}) {
    for (bool avx2 : {false, true}) {
      CardResampler r;
      r.UseAvx2(avx2 && __builtin_cpu_supports("avx2"));
      const int64_t step = (int64_t{617400} << 32) / (int64_t{voices} * 44100);
      r.SetStep(step);
      Card card(r);
      const auto out = Pull(6000, card);
      for (size_t h = 0; h < 6000; ++h) {
        const double at =
            std::max(0.0, static_cast<double>((h + 1) * step) / CardResampler::kOne - 2);
        ASSERT_NEAR(out[2 * h], 64 * at, 1.0) << voices << " " << h;
        ASSERT_NEAR(out[2 * h + 1], -at, 1.0) << voices << " " << h;
      }
      EXPECT_LE(card.made, static_cast<int64_t>(6000 * step / CardResampler::kOne) + 4);
    }
  }
}

// A level signal stays level across changes of the ratio, to equal rates and back.
TEST(CardResampler, ANewRatioLeavesNoGap) {
  CardResampler r;
  Card level(r);
  level.level = 1000;
  r.UseAvx2(__builtin_cpu_supports("avx2"));
  std::vector<int32_t> out;
  uint64_t first = 0;
  for (uint32_t voices : {16, 14, 32, 14, 24}) {
    r.SetStep((int64_t{617400} << 32) / (int64_t{voices} * 44100));
    std::vector<int32_t> part(2 * 3000, 0);
    level.Pull(part.data(), 3000, first);
    first += 3000;
    out.insert(out.end(), part.begin(), part.end());
  }
  for (size_t i = 8; i < out.size(); ++i) ASSERT_EQ(out[i], 1000) << i;
}

}  // namespace
}  // namespace pc::gf1
