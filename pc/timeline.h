#pragma once
// The machine's own position in emulated time, and the interfaces by which devices take part
// in it: scheduling events, and adding sound to the output.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/time.h"

namespace pc {

// Where the machine has been run to. Devices stamp their state changes with it.
//
// Sound is mixed lazily: a device calls CatchUpAudio() before a change that alters what it
// sounds (a voice register, sound memory, the speaker gate), so the sound up to now is mixed
// with the old state and the change lands at its exact sample.
struct Timeline {
  Time now = 0;
  // How far the sound is mixed; an interrupt handler's writes come many to one instant, and
  // all but the first find nothing to mix.
  Time mixedTo = 0;
  std::function<void()> catchUpAudio;
  void CatchUpAudio() const {
    if (now != mixedTo && catchUpAudio) catchUpAudio();
  }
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
