#pragma once
// The machine's own position in emulated time, and the interfaces by which devices take part
// in it: scheduling events, and adding sound to the output.
#include <cstddef>
#include <cstdint>

#include "pc/time.h"

namespace pc {

// Where the machine has been run to. Devices stamp their state changes with it.
struct Timeline {
  Time now = 0;
};

class Scheduled {
 public:
  virtual ~Scheduled() = default;
  // The next time at which the device wants OnEvent, or kNever.
  virtual Time NextEventTime() const = 0;
  virtual void OnEvent(Time t) = 0;
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds frames [firstFrame, firstFrame + frames) at `rate` Hz to `stereo` (left, right
  // interleaved, 16-bit scale in 32-bit accumulators).
  virtual void Mix(int32_t* stereo, size_t frames, uint64_t firstFrame, uint32_t rate) = 0;
};

}  // namespace pc
