#pragma once
// What an XM file's own structure says about how its song runs: the file's order list,
// patterns, jumps, breaks, loops, delays and speed changes, read straight from the bytes
// (not through the player's loader) and walked row by row.
#include <cstdint>
#include <optional>
#include <span>

namespace test {

struct XmSongWalk {
  // Row ticks before the first one that counts as the song looping (the order list wrapping,
  // a jump back, a break out of the last order) or stopping it (speed 0).
  uint32_t rowsBeforeLoop = 0;
  bool stopped = false;  // the song ends on a speed-0 command
};

// Nothing when the file is not an XM this walker understands.
std::optional<XmSongWalk> WalkXmSong(std::span<const uint8_t> file);

}  // namespace test
