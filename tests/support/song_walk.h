#pragma once
// The rows a song plays before it first loops, walked from its structure alone: the order
// list and, per pattern row and channel, the one flow effect there (jump, break, loop, delay,
// speed). Each format's structure reader (xm_structure, mod_structure, s3m_structure) reads
// the file's own bytes into this form, not through the player's loader.
#include <array>
#include <cstdint>
#include <vector>

namespace test {

struct FlowEffect {
  enum Kind : uint8_t {
    kNone,
    kJump,        // to order `value`
    kBreak,       // to row `value` (already a row number) of the next order
    kLoop,        // the channel's own pattern loop: 0 sets its row, n plays it n more times
    kGlobalLoop,  // the same, one loop for the whole song
    kDelay,       // the row plays `value` more times (armed on a later tick)
    kSpeed,       // ticks per row; 0 stops the song
  };
  Kind kind = kNone;
  uint8_t value = 0;
};

struct SongStructure {
  uint16_t length = 0;  // orders in use
  uint16_t speed = 6;   // at the start
  unsigned channels = 0;
  std::array<uint8_t, 256> orders{};
  // Per pattern, its rows of per-channel effects; a pattern without rows is not in the file.
  std::vector<std::vector<std::vector<FlowEffect>>> patterns;
};

struct SongWalk {
  // Row ticks before the first one that counts as the song looping (the order list wrapping,
  // a jump back, a break out of the last order) or stopping it (speed 0).
  uint32_t rowsBeforeLoop = 0;
  bool stopped = false;  // the song ends on a speed-0 command
  // Loops counted by the row tick that ended the walk (two breaks out of the last order on
  // one row count twice).
  unsigned loops = 0;
};

// An order naming a pattern the file does not hold plays `missingPatternRows` empty rows.
SongWalk WalkSong(const SongStructure& song, unsigned missingPatternRows);

}  // namespace test
