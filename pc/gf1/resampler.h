#pragma once
// The card's frames to the host's: the GF1 makes a frame at 617400 Hz / active voices, the
// host takes them at its own rate. Each host frame reads the two card frames around its time
// one card frame back (both have begun by then) and weighs them linearly; where the rates are
// equal the card's frames are the host's, as they are.
//
// The card frames come from a producer, `mix(out, n)`, which adds the next n card frames
// (stereo, into zeros) at `out`; the resampler asks for them as host frames need them, and
// when a change on the card must land in the card frame it happens in (CatchUp).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/time.h"

namespace pc::gf1 {

class CardResampler {
 public:
  // One card frame in the positions: host frames read card frames at 2^-32 steps.
  static constexpr int64_t kOne = int64_t{1} << 32;
  // Card frames made at a time; the buffer holds these and a few more.
  static constexpr size_t kBlock = 1024;

  CardResampler();

  // Card frames per host frame in 2^-32 (kOne at equal rates), from the next host frame on:
  // the card's time there stays where it was.
  void SetStep(int64_t step);
  int64_t step() const { return step_; }
  // Whether a host frame is a card frame as it is.
  bool equalRates() const { return step_ == kOne; }

  // Adds host frames [first, first + frames) to `out`.
  template <typename MixCard>
  void Pull(int32_t* out, size_t frames, uint64_t first, MixCard&& mix) {
    hostNext_ = first + frames;
    if (step_ == kOne && pos_ == static_cast<int64_t>(frames_) * kOne) {
      // The card's rate is the host's and no frame waits: straight into the host's frames.
      mix(out, frames);
      frames_ = 0;
      pos_ = 0;
      return;
    }
    while (frames > 0) {
      // As many host frames as the card frames they read leave room for.
      const int64_t room = static_cast<int64_t>(kBlock) - 2 - (pos_ >> 32);
      const size_t n = static_cast<size_t>(
          std::clamp<int64_t>(room * kOne / step_, 1, static_cast<int64_t>(frames)));
      const int64_t last = pos_ + static_cast<int64_t>(n - 1) * step_;
      Make(static_cast<size_t>((last + kOne - 1) >> 32) + 1, mix);
      Resample(out, n);
      out += 2 * n;
      frames -= n;
    }
  }

  // With the host's frames mixed up to time t (at `hostRate`), makes the card frames begun by
  // t, so a change made at t lands in the card frame it happens in.
  template <typename MixCard>
  void CatchUp(Time t, uint32_t hostRate, MixCard&& mix) {
    // At equal rates the host's frames are the card's: none begun before t waits.
    if (held_ || step_ == kOne || t == caughtUp_) return;
    caughtUp_ = t;
    const Uint128 host = static_cast<Uint128>(t) * hostRate;
    if (host / kNanosPerSecond != hostNext_) return;  // the host's frames are not mixed up to t
    // Card time at the next host frame's start, then on to t.
    const int64_t into = static_cast<int64_t>(static_cast<Uint128>(host % kNanosPerSecond) *
                                              static_cast<uint64_t>(step_) / kNanosPerSecond);
    const int64_t begun = pos_ + (1 + delay_) * kOne - step_ + into;
    if (begun > 0) Make(std::min(static_cast<size_t>(begun >> 32), kBlock), mix);
  }

  // Until the next SetStep, CatchUp makes nothing: a card not heard yet, or just reset.
  void Hold() { held_ = true; }
  // Eight host frames at a time where the processor can.
  void UseAvx2(bool on) { avx2_ = on; }

 private:
  // Card frames up to `upTo` of the buffer.
  template <typename MixCard>
  void Make(size_t upTo, MixCard& mix) {
    if (upTo <= frames_) return;
    int32_t* out = card_.data() + 2 * frames_;
    const size_t n = upTo - frames_;
    std::fill_n(out, 2 * n, 0);
    frames_ = upTo;
    mix(out, n);
  }
  void Resample(int32_t* out, size_t frames);

  // The card's frames, from the oldest a host frame still reads; the host frame next mixed
  // lies at card_[pos_ >> 32] plus the fraction, step_ further each frame.
  std::vector<int32_t> card_;
  size_t frames_ = 2;  // made; the first two are the silence before the first frame
  int64_t pos_ = 2 * kOne;
  int64_t step_ = kOne;
  int delay_ = 0;          // frames the host lags, so it reads only frames begun by now
  uint64_t hostNext_ = 0;  // the host frame next mixed
  Time caughtUp_ = kNever;
  bool held_ = true;
  bool avx2_ = false;
};

}  // namespace pc::gf1
