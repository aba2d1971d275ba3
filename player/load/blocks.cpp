#include "player/load/blocks.h"

#include <algorithm>

#include "pc/dos/dos.h"
#include "player/core/player_error.h"
#include "player/player.h"

namespace player::load {

namespace {
void Fail(Player& p) {
  p.loader.error = static_cast<uint16_t>(core::PlayerError::kNotEnoughMemory);
}
}  // namespace

DosBlock TakeLargestBlock(Player& p) {
  pc::Dos& dos = p.pc.dos;
  const auto all = dos.Allocate(0xFFFF);
  if (all.ok()) return {all.segment, 0xFFFF};
  // A block of 0 paragraphs could hold nothing that the loaders write.
  if (all.largest == 0) {
    Fail(p);
    return {};
  }
  const auto got = dos.Allocate(all.largest);
  if (!got.ok()) {
    Fail(p);
    return {};
  }
  // Raw data goes through the staging buffer while this block is held: outside the block the
  // reads would overwrite memory that is not the loader's, such as the header of a block that
  // starts right at paragraph 0x9000.
  if (got.segment > kStagingSegment ||
      uint32_t{got.segment} + all.largest < kStagingSegment + kStagingParagraphs) {
    dos.Free(got.segment);
    Fail(p);
    return {};
  }
  return {got.segment, all.largest};
}

bool RoomBelowStaging(Player& p, const DosBlock& block, pc::FarPtr at, uint32_t bytes) {
  const uint32_t blockEnd = (static_cast<uint32_t>(block.segment) + block.paragraphs) << 4;
  const uint32_t limit = std::min(blockEnd, kStagingBuffer);
  const uint32_t start = at.Linear();
  if (!block.held() || at.Normalised().segment >= kStagingSegment || start > limit ||
      bytes > limit - start) {
    Fail(p);
    return false;
  }
  return true;
}

void ShrinkBlock(Player& p, const DosBlock& block, uint32_t bytesUsed) {
  if (!block.held()) return;
  const uint32_t paragraphs = std::min<uint32_t>((bytesUsed + 15) / 16, block.paragraphs);
  p.pc.dos.Resize(block.segment, static_cast<uint16_t>(paragraphs));
}

void ReleaseSongBlocks(Player& p) {
  pc::FarPtr& instruments = p.song.instrumentTable[0];
  if (instruments.segment != 0) {
    p.pc.dos.Free(instruments.segment);
    instruments = {};
  }
  if (p.song.patternBlock != 0) {
    p.pc.dos.Free(p.song.patternBlock);
    p.song.patternBlock = 0;
  }
}

}  // namespace player::load
