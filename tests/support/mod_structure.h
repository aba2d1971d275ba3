#pragma once
// What a MOD file's own structure says about how its song runs: its order list and the jumps,
// breaks, loops, delays and speed changes of its patterns, read straight from the bytes (not
// through the player's loader) and walked row by row.
#include <cstdint>
#include <optional>
#include <span>

#include "tests/support/song_walk.h"

namespace test {

// Nothing when the file holds no MOD signature with a channel count of 1 to 32, or is too
// short for its patterns.
std::optional<SongWalk> WalkModSong(std::span<const uint8_t> file);

}  // namespace test
