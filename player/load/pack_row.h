#pragma once
// The row buffer into the pattern block, as the loaders fill it row by row.
#include <cstdint>

namespace player {
struct Player;
}

namespace player::load {

// Appends the row buffer as one packed row at the pattern write reference, resets every slot
// to the empty event, and updates channelsUsed and patternBytes. Returns the bytes written.
uint32_t PackRow(Player& p);

}  // namespace player::load
