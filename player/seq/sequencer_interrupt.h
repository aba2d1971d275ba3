#pragma once
// The timer interrupt that runs the whole sequencer, on the card's Timer 1 or on IRQ 0.
#include "pc/cpu/cpu.h"

namespace player {
struct Player;
}

namespace player::core {
struct ChannelState;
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
// One channel's share of an ordinary tick before its voice update: the tick counted, the
// arpeggio step advanced, then the volume column's and the effect's later-tick operations.
void RunTickEffects(Player& player, core::ChannelState& channel);

}  // namespace player::seq
