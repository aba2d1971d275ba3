#pragma once
// What devices and the runtime see of the emulated clock. The Machine implements it; who
// actually advances time (virtual run, audio callback, wall-clock pacer) is the time source's
// choice.
#include "pc/time.h"

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  // Now as the calling thread sees it: the foreground its own time (never going backwards),
  // the thread running the machine the machine's time.
  virtual Time Now() const = 0;
  // Returns once the foreground's time has reached t (at once when it already has). Only the
  // foreground ever waits: on the thread that runs the machine (an event, an interrupt
  // handler) it returns at once.
  virtual void WaitUntil(Time t) = 0;
  // How far the foreground has got, for the machine's thread: nothing it does from now on
  // happens before this time.
  virtual Time ForegroundHorizon() const = 0;
};

}  // namespace pc
