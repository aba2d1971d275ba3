#include "pc/gf1/resampler.h"

#include "pc/gf1/mix.h"

namespace pc::gf1 {

CardResampler::CardResampler() : card_(2 * (kCapacity + 4), 0) {}

void CardResampler::SetStep(int64_t step) {
  held_ = false;
  // When the rates differ, a host frame reads between the two card frames around its end one
  // card frame back: both have begun by then.
  const int delay = step == kOne ? 0 : 1;
  // The card's time at the next host frame stays where it was, where the buffer holds it.
  pos_ += (delay_ - delay) * kOne + step - step_;
  if (delay == 0) pos_ &= ~(kOne - 1);  // on a card frame: copied as it is
  // Frames straight from the voices have no card frame behind them to read: the card's frame
  // clock starts again from the next one.
  pos_ = std::max<int64_t>(pos_, 0);
  step_ = step;
  delay_ = delay;
}

// Host frames from the card's: linear interpolation, or the frames themselves at equal rates.
void CardResampler::Resample(int32_t* __restrict o, size_t frames) {
  const int32_t* c = card_.data();
  int64_t pos = pos_;
  if (step_ == kOne && (pos & (kOne - 1)) == 0) {
    const int32_t* from = c + 2 * (pos >> 32);
    for (size_t i = 0; i < 2 * frames; ++i) o[i] += from[i];
  } else {
    const size_t done = avx2_ ? ResampleAvx2(c, o, frames, pos, step_) : 0;
    gf1::Resample(c, o + 2 * done, frames - done, pos + static_cast<int64_t>(done) * step_, step_);
  }
  Drop(pos + static_cast<int64_t>(frames) * step_);
}

void CardResampler::Drop(int64_t pos) {
  // Keep from the first frame a later host frame reads, and those voices are mixed ahead into.
  const size_t drop = std::min(static_cast<size_t>(pos >> 32), complete_);
  std::copy(card_.begin() + static_cast<ptrdiff_t>(2 * drop),
            card_.begin() + static_cast<ptrdiff_t>(2 * zeroed_), card_.begin());
  base_ += drop;
  complete_ -= drop;
  zeroed_ -= drop;
  pos_ = pos - static_cast<int64_t>(drop) * kOne;
}

}  // namespace pc::gf1
