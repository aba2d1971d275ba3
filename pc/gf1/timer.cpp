#include "pc/gf1/timer.h"

#include "pc/gf1/registers.h"

namespace pc::gf1 {

void Timer::WriteControl(uint8_t value) {
  control_ = value;
  if (!(value & kTimer1IrqEnable)) pending_ = false;
}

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

uint8_t Timer::ReadStatus() const {
  return static_cast<uint8_t>(expired_ ? kTimerStatusAny | kTimerStatusTimer1 : 0);
}

void Timer::Expire() {
  due_ += Period();
  expired_ = true;
  if (control_ & kTimer1IrqEnable) pending_ = true;
}

void Timer::Reset() {
  control_ = 0;
  pending_ = expired_ = false;
  due_ = kNever;
}

}  // namespace pc::gf1
