#include "pc/gf1/timer.h"

namespace pc::gf1 {

void Timer::WriteCount(uint8_t value, Time now) {
  count_ = value;
  if (due_ != kNever) due_ = now + Period();  // the new count takes effect from now
}

void Timer::WriteData(uint8_t value, Time now) {
  if (command_ != kTimerCommandControl) return;
  if (value & kTimerDataClearIrq) {
    expired_ = false;
  } else {
    due_ = (value & kTimerDataStart1) ? now + Period() : kNever;
  }
}

void Timer::Reset() {
  control_ = 0;
  pending_ = expired_ = false;
  due_ = kNever;
}

}  // namespace pc::gf1
