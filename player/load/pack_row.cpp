#include "player/load/pack_row.h"

#include <algorithm>
#include <array>

#include "player/core/packed_row.h"
#include "player/player.h"

namespace player::load {

uint32_t PackRow(Player& p) {
  std::array<uint8_t, core::kMaxPackedRow> bytes;
  const uint32_t n = core::PackRowBytes(p.rowBuffer, bytes);
  const pc::FarPtr at = p.loader.patternWrite;
  p.pc.memory.Write(at.Linear(), std::span(bytes).first(n));
  p.song.channelsUsed = std::max(p.song.channelsUsed, core::ChannelsWithEvents(p.rowBuffer));
  p.rowBuffer.fill(PatternEvent{});
  p.song.patternBytes += n;
  p.loader.patternWrite = (at + static_cast<uint16_t>(n)).Normalised();
  return n;
}

}  // namespace player::load
