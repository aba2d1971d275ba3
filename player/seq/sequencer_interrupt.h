#pragma once
// The timer interrupt's work (its handler, seq::SequencerInterrupt, is part of the player's
// record, player/player.h).
#include "player/core/channel_state.h"
#include "player/player.h"

namespace player::seq {

// The sequencer's share of one interrupt: meters, tick clock, ticks and the two voice stages.
void SequencerWork(Player& player);
// An ordinary tick: the later-tick effects and the voice update of every channel.
void ProcessTick(Player& player);
// One channel's share of an ordinary tick before its voice update: the tick counted, the
// arpeggio step advanced, then the volume column's and the effect's later-tick operations.
void RunTickEffects(Player& player, core::ChannelState& channel);

}  // namespace player::seq
