#pragma once
// How the loaders use DOS memory: each song block is the largest free block, filled from its
// start with the write reference normalised after every record or row, and shrunk to what it
// holds at the end. Nothing may reach the staging buffer at paragraph 0x9000.
#include <cstdint>

#include "pc/memory/memory.h"
namespace player {
struct Player;
}

namespace player::load {

struct DosBlock {
  uint16_t segment = 0;  // 0: no block
  uint16_t paragraphs = 0;
  bool held() const { return segment != 0; }
  pc::FarPtr start() const { return {segment, 0}; }
};

// Asks DOS for 0xFFFF paragraphs, which fails and reports the largest free block, then for
// that. When DOS has nothing to give (0 paragraphs, or the second request fails), or the block
// does not hold the whole staging buffer, sets error 3 and returns no block.
DosBlock TakeLargestBlock(Player& p);

// The check before a pattern (or an S3M instrument record) starts at `at`: its segment must
// be below 0x9000, and `bytes` from it must fit in the block and end below the staging
// buffer. Otherwise sets error 3 and returns false.
bool RoomBelowStaging(Player& p, const DosBlock& block, pc::FarPtr at, uint32_t bytes);

// Shrinks the block to `bytesUsed` rounded up to whole paragraphs.
void ShrinkBlock(Player& p, const DosBlock& block, uint32_t bytesUsed);

// Frees the instrument block (its handle is the reference of instrument 0) and the pattern
// block, whichever is held, and forgets them.
void ReleaseSongBlocks(Player& p);

}  // namespace player::load
