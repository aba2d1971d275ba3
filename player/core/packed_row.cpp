#include "player/core/packed_row.h"

#include <algorithm>

namespace player::core {

using load::kEffectNone;
using load::kInstrumentNone;
using load::kNoteNone;
using load::kVolumeNone;
using load::PatternEvent;
using load::RowBuffer;

namespace {

uint8_t FlagsOf(const PatternEvent& e) {
  uint8_t flags = 0;
  if (e.note != kNoteNone || e.instrument != kInstrumentNone) flags |= kNoteFollows;
  if (e.effect != kEffectNone || e.param != 0) flags |= kEffectFollows;
  if (e.volume != kVolumeNone) flags |= kVolumeFollows;
  return flags;
}

// The bytes after the flag byte.
uint32_t FieldBytes(const PatternEvent& e, uint8_t flags) {
  uint32_t n = 0;
  if (flags & kNoteFollows) n += 2;
  if (flags & kEffectFollows) n += e.param != 0 ? 2 : 1;
  if (flags & kVolumeFollows) n += 1;
  return n;
}

}  // namespace

uint32_t PackRow(Player& p) {
  pc::Memory& memory = p.pc.memory;
  const pc::FarPtr at = p.loader.patternWrite;
  uint16_t n = 0;
  auto put = [&](uint8_t b) { memory.Write8(at + n++, b); };
  for (uint8_t c = 0; c < p.rowBuffer.size(); ++c) {
    PatternEvent& e = p.rowBuffer[c];
    const uint8_t flags = FlagsOf(e);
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
  put(kRowEnd);
  p.song.patternBytes += n;
  p.loader.patternWrite = (at + n).Normalised();
  return n;
}

uint32_t PackedRowSize(const RowBuffer& row) {
  uint32_t n = 1;  // the terminator
  for (const PatternEvent& e : row)
    if (const uint8_t flags = FlagsOf(e); flags != 0) n += 1 + FieldBytes(e, flags);
  return n;
}

uint32_t ReadPackedEvent(const pc::Memory& m, uint32_t a, uint8_t flags, PatternEvent& e) {
  if (flags & kNoteFollows) {
    e.note = m.Read8(a++);
    e.instrument = m.Read8(a++);
  }
  if (flags & kEffectFollows) {
    const uint8_t effect = m.Read8(a++);
    e.effect = effect & static_cast<uint8_t>(~kParamFollows);
    if (effect & kParamFollows) e.param = m.Read8(a++);
  }
  if (flags & kVolumeFollows) e.volume = m.Read8(a++);
  return a;
}

uint32_t SkipPackedEvent(const pc::Memory& m, uint32_t a, uint8_t flags) {
  if (flags & kNoteFollows) a += 2;
  if (flags & kEffectFollows) a += (m.Read8(a) & kParamFollows) ? 2 : 1;
  if (flags & kVolumeFollows) a += 1;
  return a;
}

}  // namespace player::core
