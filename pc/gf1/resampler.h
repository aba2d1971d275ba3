#pragma once
// The card's frames to the host's: the GF1 makes a frame at 617400 Hz / active voices, the
// host takes them at its own rate. Each host frame reads the two card frames around its time
// one card frame back (both have begun by then) and weighs them linearly; where the rates are
// equal the card's frames are the host's, as they are.
//
// The resampler holds the card's frames, counted from the first (a card frame's number), from
// the oldest a host frame still reads. The card adds its voices into them (At), each voice as
// far as it has got: a frame is complete once every voice is past it, and a voice may run
// ahead of the others into frames made ready (zeroed) for it (Reserve). A host frame needs its
// card frames complete: Pull asks the card, `complete(frame)`, to bring every voice that far.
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
  // Card frames held at most: those a pull reads, and those voices mixed ahead since.
  static constexpr size_t kCapacity = 2048;

  CardResampler();

  // Card frames per host frame in 2^-32 (kOne at equal rates), from the next host frame on:
  // the card's time there stays where it was.
  void SetStep(int64_t step);
  int64_t step() const { return step_; }
  // Until the next SetStep no frame can be placed in time: a card not heard yet, or just reset.
  void Hold() { held_ = true; }
  bool held() const { return held_; }
  // Eight host frames at a time where the processor can.
  void UseAvx2(bool on) { avx2_ = on; }

  // The first card frame not complete yet; where a frame's sound goes; whether a frame fits
  // the buffer; and frames up to `frame` made ready for a voice to add into.
  uint64_t complete() const { return base_ + complete_; }
  int32_t* At(uint64_t frame) { return card_.data() + 2 * (frame - base_); }
  bool Holds(uint64_t frame) const { return frame - base_ <= kCapacity; }
  void Reserve(uint64_t frame) {
    const size_t upTo = static_cast<size_t>(frame - base_);
    if (upTo <= zeroed_) return;
    std::fill(card_.begin() + static_cast<ptrdiff_t>(2 * zeroed_),
              card_.begin() + static_cast<ptrdiff_t>(2 * upTo), 0);
    zeroed_ = upTo;
  }

  // The card frames begun by time t (at the host's rate `hostRate`): a change made at t lands
  // in the first of the others. Not while held.
  uint64_t BegunBy(Time t, uint32_t hostRate) const {
    const Uint128 host = static_cast<Uint128>(t) * hostRate;
    const uint64_t h = static_cast<uint64_t>(host / kNanosPerSecond);
    // The card's time at host frame h's start, then on to t, read one card frame back.
    const int64_t into = static_cast<int64_t>(static_cast<Uint128>(host % kNanosPerSecond) *
                                              static_cast<uint64_t>(step_) / kNanosPerSecond);
    const int64_t begun =
        pos_ + static_cast<int64_t>(h - hostNext_) * step_ + (1 + delay_) * kOne - step_ + into;
    return base_ + static_cast<uint64_t>(std::max<int64_t>(begun, 0) >> 32);
  }

  // Adds host frames [first, first + frames) to `out`. `complete(frame)` brings every voice to
  // card frame `frame` (made ready); `straight(out, n)` mixes every voice's next n frames
  // straight into the host's (at equal rates, when no voice is ahead).
  template <typename Complete, typename Straight>
  void Pull(int32_t* out, size_t frames, uint64_t first, Complete&& complete, Straight&& straight) {
    hostNext_ = first + frames;
    if (EqualRates()) {
      straight(out, frames);
      PassEqualRates(frames);
      return;
    }
    while (frames > 0) {
      const Span run = NextRun(frames);
      if (run.upTo > complete_) {
        Reserve(base_ + run.upTo);
        complete(base_ + run.upTo);
        complete_ = run.upTo;
      }
      Resample(out, run.frames);
      out += 2 * run.frames;
      frames -= run.frames;
    }
  }

  // Moves on over host frames [first, first + frames) without making them: `complete(frame,
  // heardFrom)` brings every voice to card frame `frame`, only running it over the frames
  // before `heardFrom`, which no later host frame reads; `run(n)` runs every voice over its
  // next n frames where Pull would mix them straight. The state after is Pull's.
  template <typename Complete, typename Run>
  void Skip(size_t frames, uint64_t first, Complete&& complete, Run&& run) {
    hostNext_ = first + frames;
    if (EqualRates()) {
      run(frames);
      PassEqualRates(frames);
      return;
    }
    while (frames > 0) {
      const Span next = NextRun(frames);
      const int64_t after = pos_ + static_cast<int64_t>(next.frames) * step_;
      if (next.upTo > complete_) {
        Reserve(base_ + next.upTo);
        complete(base_ + next.upTo, base_ + std::min(static_cast<size_t>(after >> 32), next.upTo));
        complete_ = next.upTo;
      }
      Drop(after);
      frames -= next.frames;
    }
  }

  // Every voice brought to `frame` by `complete` (the card frames begun by a change's time).
  template <typename Complete>
  void CompleteTo(uint64_t frame, Complete&& complete) {
    const size_t upTo = static_cast<size_t>(frame - base_);
    if (upTo <= complete_) return;
    Reserve(frame);
    complete(frame);
    complete_ = upTo;
  }

 private:
  // The card's rate is the host's and no frame waits: host frames are the card's frames.
  bool EqualRates() const {
    return step_ == kOne && zeroed_ == complete_ && pos_ == static_cast<int64_t>(complete_) * kOne;
  }
  void PassEqualRates(size_t frames) {
    base_ += complete_ + frames;
    complete_ = zeroed_ = 0;
    pos_ = 0;
  }
  // The next host frames, at most `frames`, as many as the card frames they read leave room
  // for, and the card frame (from base_) they read up to.
  struct Span {
    size_t frames;
    size_t upTo;
  };
  Span NextRun(size_t frames) const {
    const int64_t room = static_cast<int64_t>(kCapacity) - 2 - (pos_ >> 32);
    const size_t n = static_cast<size_t>(
        std::clamp<int64_t>(room * kOne / step_, 1, static_cast<int64_t>(frames)));
    const int64_t last = pos_ + static_cast<int64_t>(n - 1) * step_;
    return {n, static_cast<size_t>((last + kOne - 1) >> 32) + 1};
  }
  void Resample(int32_t* out, size_t frames);
  // The host frames up to `pos` are done: the card frames before the first a later host frame
  // reads go.
  void Drop(int64_t pos);

  // The card's frames from card frame base_ on: [0, complete_) complete, [complete_,
  // zeroed_) made ready for voices mixed ahead. The host frame next mixed lies at
  // card_[pos_ >> 32] plus the fraction, step_ further each frame.
  std::vector<int32_t> card_;
  uint64_t base_ = 0;
  size_t complete_ = 2;  // the first two are the silence before the first frame
  size_t zeroed_ = 2;
  int64_t pos_ = 2 * kOne;
  int64_t step_ = kOne;
  int delay_ = 0;          // frames the host lags, so it reads only frames begun by now
  uint64_t hostNext_ = 0;  // the host frame next mixed
  bool held_ = true;
  bool avx2_ = false;
};

}  // namespace pc::gf1
