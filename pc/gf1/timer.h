#pragma once
// The GF1's Timer 1: a count of 80 us units (Timer 1 Count, 256 less the count), started and
// stopped through the AdLib-style command and data pair at 2X8/2X9, its interrupt enabled by
// Timer Control bit 2. Each expiry sets the status flags at 2X8 and, when enabled, the IRQ
// pending bit of IRQ Status, which stays until Timer Control clears it. (Timer 2 is not
// modelled.)
#include <cstdint>

#include "pc/gf1/registers.h"
#include "pc/time.h"

namespace pc::gf1 {

class Timer {
 public:
  // Timer Control and Timer 1 Count (global registers 0x45, 0x46), at time `now`. In the
  // header, as the sequencer writes Timer Control twice at every interrupt.
  void WriteControl(uint8_t value) {
    control_ = value;
    if (!(value & kTimer1IrqEnable)) pending_ = false;
  }
  void WriteCount(uint8_t value, Time now);
  // The pair at 2X8 and 2X9.
  void WriteCommand(uint8_t value) { command_ = value; }
  void WriteData(uint8_t value, Time now);
  uint8_t ReadStatus() const {
    return static_cast<uint8_t>(expired_ ? kTimerStatusAny | kTimerStatusTimer1 : 0);
  }

  // IRQ Status bit 2: an expiry while the interrupt was enabled, not yet cleared.
  bool pending() const { return pending_; }
  // The next expiry (kNever when stopped); Expire() takes it.
  Time due() const { return due_; }
  void Expire() {
    due_ += Period();
    expired_ = true;
    if (control_ & kTimer1IrqEnable) pending_ = true;
  }
  void Reset();

 private:
  Time Period() const { return Time{256u - count_} * 80'000; }

  uint8_t control_ = 0;
  uint8_t count_ = 0;
  uint8_t command_ = 0;
  bool pending_ = false;
  bool expired_ = false;  // the status flags at 2X8
  Time due_ = kNever;
};

}  // namespace pc::gf1
