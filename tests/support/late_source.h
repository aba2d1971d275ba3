#pragma once
// A live time source for tests, with no threads: it plays the host's wall clock, wakes every
// wait late, and runs the machine itself in chunks, ahead of the wall clock as a sound device
// does or behind it as the pacer does. So a live run's timing faults show in a test, the
// same every time.
#include <cstdint>
#include <random>
#include <stdexcept>

#include "pc/machine/machine.h"

namespace test {

class LateSource : public pc::TimeSource {
 public:
  struct Options {
    pc::Time lateBy = 0;       // every wake-up this late...
    pc::Time lateJitter = 0;   // ...plus up to this much more, from a fixed seed
    pc::Time chunk = 0;        // the machine runs in chunks this long (0: exactly to the wall)
    bool machineAhead = true;  // chunks end past the wall clock (sound), else before (pacer)
    pc::Time stallAt = 0;      // once the wall clock passes this (0: never)...
    pc::Time stallFor = 0;     // ...one wake-up comes this much later still
    pc::Time giveUpAt = 60 * pc::kNanosPerSecond;  // a run that never ends fails here
  };
  explicit LateSource(Options o) : o_(o) {}

  pc::Time Now(const pc::Machine&) const override { return wall_; }
  void SleepUntil(pc::Machine& machine, pc::Time t) override {
    wall_ = std::max(wall_, t) + o_.lateBy;
    if (o_.lateJitter > 0) wall_ += random_() % o_.lateJitter;
    if (o_.stallAt != 0 && wall_ >= o_.stallAt) {
      wall_ += o_.stallFor;
      o_.stallAt = 0;
    }
    if (wall_ > o_.giveUpAt) throw std::runtime_error("the run went on past its end");
    RunMachine(machine);
  }
  // Runs the machine as the wall clock says it would have been run by now.
  void RunMachine(pc::Machine& machine) const {
    pc::Time target = wall_;
    if (o_.chunk > 0) {
      const pc::Time chunks = wall_ / o_.chunk + (o_.machineAhead ? 1 : 0);
      target = chunks * o_.chunk;
    }
    machine.RunUntil(target);
  }
  pc::Time wall() const { return wall_; }

 private:
  Options o_;
  pc::Time wall_ = 0;
  std::minstd_rand random_{20261223};
};

}  // namespace test
