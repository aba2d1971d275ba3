#pragma once
// Counts the row ticks a song plays before it first counts a loop (or stops): sits in the
// card's interrupt vector in front of the player's handler while the machine runs.
#include <cstdint>

#include "pc/cpu/cpu.h"
#include "pc/machine/machine.h"
#include "player/player.h"

namespace test {

class RowCounter : public pc::InterruptHandler {
 public:
  // Playback must have been started on the card's timer at `irq`.
  RowCounter(pc::Machine& machine, player::Player& p, uint8_t irq) : machine_(machine), p_(p) {
    machine.cpu.SetVector(static_cast<uint8_t>(irq < 8 ? irq + 8 : irq + 0x68), this);
  }

  void Run() override {
    const uint32_t before = p_.seq.interruptCount;
    p_.sequencerInterrupt.Run();
    if (looped || p_.seq.interruptCount == before) return;  // not a sequencer interrupt
    if (p_.seq.subTickCounter != 0 || p_.channels[0].rowTick != 0) return;  // no row tick
    if (p_.seq.songLoopCount != 0) {
      looped = true;
      loops = p_.seq.songLoopCount;
    } else {
      ++rows;
    }
  }

  // Runs the machine a second at a time until the song loops, more than `rowLimit` rows
  // have played, or an hour of music has passed; returns the emulated time at the end.
  pc::Time RunUntilLoop(uint32_t rowLimit) {
    pc::Time t = machine_.Now();
    const pc::Time limit = t + 3600 * pc::kNanosPerSecond;
    while (!looped && rows <= rowLimit && t < limit) {
      t += pc::kNanosPerSecond;
      machine_.RunUntil(t);
    }
    return t;
  }

  uint32_t rows = 0;
  bool looped = false;
  uint8_t loops = 0;  // the song's loop count at the row tick that ended the count

 private:
  pc::Machine& machine_;
  player::Player& p_;
};

}  // namespace test
