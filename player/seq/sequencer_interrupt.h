#pragma once
// The timer interrupt that runs the whole sequencer, on the card's Timer 1 or on IRQ 0.
#include "pc/cpu/cpu.h"

namespace player {
struct Player;
}

namespace player::seq {

class SequencerInterrupt : public pc::InterruptHandler {
 public:
  explicit SequencerInterrupt(Player& player) : player_(player) {}
  void Run() override;

 private:
  Player& player_;
};

// The sequencer's share of one interrupt: meters, tick clock, ticks and the two voice stages.
void SequencerWork(Player& player);
// An ordinary tick: the later-tick effects and the voice update of every channel.
void ProcessTick(Player& player);

}  // namespace player::seq
