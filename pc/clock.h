#pragma once
// What devices and the runtime see of the emulated clock. The Machine implements it; who
// actually advances time (virtual run, audio callback, wall-clock pacer) is the driver's choice.
#include "pc/time.h"

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  // The foreground's view of now: never goes backwards.
  virtual Time Now() const = 0;
  // Returns once emulated time has reached t (at once when it already has).
  virtual void WaitUntil(Time t) = 0;
};

}  // namespace pc
