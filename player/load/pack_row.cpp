#include "player/load/pack_row.h"

#include <algorithm>

namespace player::load {

namespace {
constexpr uint8_t kNoteFollows = 0x20, kEffectFollows = 0x40, kVolumeFollows = 0x80;
constexpr uint8_t kParamFollows = 0x80;
}  // namespace

uint32_t PackRow(Player& p) {
  pc::Memory& memory = p.pc.memory;
  const pc::FarPtr at = p.loader.patternWrite;
  uint16_t n = 0;
  auto put = [&](uint8_t b) { memory.Write8(at + n++, b); };
  for (uint8_t c = 0; c < p.rowBuffer.size(); ++c) {
    PatternEvent& e = p.rowBuffer[c];
    uint8_t flags = 0;
    if (e.note != kNoteNone || e.instrument != kInstrumentNone) flags |= kNoteFollows;
    if (e.effect != kEffectNone || e.param != 0) flags |= kEffectFollows;
    if (e.volume != kVolumeNone) flags |= kVolumeFollows;
    if (flags != 0) {
      p.song.channelsUsed = std::max<uint16_t>(p.song.channelsUsed, c + 1);
      put(static_cast<uint8_t>(flags + c));
      if (flags & kNoteFollows) {
        put(e.note);
        put(e.instrument);
      }
      if (flags & kEffectFollows) {
        put(static_cast<uint8_t>(e.param != 0 ? e.effect | kParamFollows : e.effect));
        if (e.param != 0) put(e.param);
      }
      if (flags & kVolumeFollows) put(e.volume);
    }
    e = PatternEvent{};
  }
  put(0x00);
  p.song.patternBytes += n;
  p.loader.patternWrite = (at + n).Normalised();
  return n;
}

}  // namespace player::load
