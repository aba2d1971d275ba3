#pragma once
// Row processing: the first tick of every row.
#include "player/core/channel_state.h"
#include "player/fx/effect_tables.h"

namespace player {
struct Player;
}

namespace player::seq {

// The part of the player the effects work on.
fx::EffectContext EffectContextOf(Player& player);

// Chooses the row, decodes it and takes it channel by channel: each channel's event, its
// row-tick effects, its voice update.
void ProcessRowTick(Player& player);
// The first step for one channel: its event in the row buffer taken into the channel (the
// effect's parameter memory, the note, the instrument and sample, the column's volume). A
// pattern delay's repeat of the row takes nothing new.
void TakeRowEvent(Player& player, uint8_t channel);
// The second: the volume column's and the effect's row-tick operations, the channel's pitch
// change for this tick cleared first.
void RunRowTickEffects(Player& player, core::ChannelState& channel);
// Row `decodeRow` of the pattern at order index `decodeOrder` into the row buffer; sets
// `rowCounter` and `currentRow`.
void DecodeRow(Player& player);

}  // namespace player::seq
