#pragma once
// What an S3M file's own structure says about how its song runs: its order list without
// markers and the jumps, breaks, loops, delays and speed changes of its patterns, read
// straight from the bytes (not through the player's loader) and walked row by row.
#include <cstdint>
#include <optional>
#include <span>

#include "tests/support/song_walk.h"

namespace test {

// Nothing when the file is not an S3M this walker understands. A pattern that is not in the
// file (parapointer 0, or longer than 0x3040 bytes) plays as 64 empty rows.
std::optional<SongWalk> WalkS3mSong(std::span<const uint8_t> file);

}  // namespace test
