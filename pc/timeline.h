#pragma once
// The machine's own position in emulated time, and the interfaces by which devices take part
// in it: scheduling events, and adding sound to the output.
#include <atomic>
#include <cstddef>
#include <cstdint>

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
  void (*catchUpAudio)(void* machine) = nullptr;
  void* machine = nullptr;
  void CatchUpAudio() const {
    if (now != mixedTo && catchUpAudio != nullptr) catchUpAudio(machine);
  }
};

// When a device next wants its event (kNever: none). The device keeps it up to date itself,
// whenever what it waits for changes; the machine only reads it. A host thread may set it
// (a key script) while the machine runs on another.
class NextEvent {
 public:
  Time at() const { return at_.load(std::memory_order_relaxed); }
  void Set(Time t) { at_.store(t, std::memory_order_relaxed); }

 private:
  std::atomic<Time> at_ = kNever;
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds frames [firstFrame, firstFrame + frames) at `rate` Hz to `stereo` (left, right
  // interleaved, 16-bit scale in 32-bit accumulators).
  virtual void Mix(int32_t* stereo, size_t frames, uint64_t firstFrame, uint32_t rate) = 0;
  // Moves on over the same frames when nobody hears them, leaving the source as mixing them
  // would.
  virtual void Skip(size_t frames, uint64_t firstFrame, uint32_t rate) = 0;
};

}  // namespace pc
