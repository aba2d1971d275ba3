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
  // Loops counted by the row tick that ended the walk (two breaks out of the last order on
  // one row count twice).
  unsigned loops = 0;
};

// Nothing when the file is not an XM this walker understands. An order naming a pattern the
// file does not hold plays `missingPatternRows` empty rows (FastTracker plays 64).
std::optional<XmSongWalk> WalkXmSong(std::span<const uint8_t> file,
                                     unsigned missingPatternRows = 64);

}  // namespace test
