#pragma once
// What an XM file's own structure says about how its song runs: the file's order list,
// patterns, jumps, breaks, loops, delays and speed changes, read straight from the bytes
// (not through the player's loader) and walked row by row.
#include <cstdint>
#include <optional>
#include <span>

#include "tests/support/song_walk.h"

namespace test {

using XmSongWalk = SongWalk;

// Nothing when the file is not an XM this walker understands. An order naming a pattern the
// file does not hold plays `missingPatternRows` empty rows (FastTracker plays 64).
std::optional<XmSongWalk> WalkXmSong(std::span<const uint8_t> file,
                                     unsigned missingPatternRows = 64);

}  // namespace test
