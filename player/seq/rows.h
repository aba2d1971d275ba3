#pragma once
// Row processing: the first tick of every row.
#include "player/player.h"

namespace player::seq {

// Chooses the row, decodes it and takes it channel by channel.
void ProcessRowTick(Player& player);
// Row `decodeRow` of the pattern at order index `decodeOrder` into the row buffer; sets
// `rowCounter` and `currentRow`.
void DecodeRow(Player& player);

}  // namespace player::seq
