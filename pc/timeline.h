#pragma once
// The machine's own position in emulated time, and the interfaces by which devices take part
// in it: scheduling events, and adding sound to the output.
#include <array>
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

// The N devices that schedule events, in the order their events go when two fall at once.
template <int N>
class Schedule {
 public:
  // D has a NextEvent nextEvent and OnEvent(Time); every one of the N is added before the
  // machine runs.
  template <typename D>
  void Add(D* device) {
    entries_[count_++] = {&device->nextEvent, device,
                          [](void* d, Time t) { static_cast<D*>(d)->OnEvent(t); }};
  }
  // The soonest event, and whose it is (-1: none at all).
  Time Soonest(int& who) const {
    Time next = kNever;
    who = -1;
    for (int i = 0; i < N; ++i) {
      const Time e = entries_[i].next->at();
      if (e < next) {
        next = e;
        who = i;
      }
    }
    return next;
  }
  void Fire(int who, Time t) const { entries_[who].fire(entries_[who].device, t); }

 private:
  struct Entry {
    const NextEvent* next;
    void* device;
    void (*fire)(void* device, Time t);
  };
  std::array<Entry, N> entries_{};
  int count_ = 0;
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
