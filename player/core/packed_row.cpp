#include "player/core/packed_row.h"

namespace player::core {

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

uint32_t PackRowBytes(const RowBuffer& row, std::span<uint8_t, kMaxPackedRow> out) {
  uint32_t n = 0;
  auto put = [&](uint8_t b) { out[n++] = b; };
  for (uint8_t c = 0; c < row.size(); ++c) {
    const PatternEvent& e = row[c];
    const uint8_t flags = FlagsOf(e);
    if (flags == 0) continue;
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
  put(kRowEnd);
  return n;
}

uint32_t PackedRowSize(const RowBuffer& row) {
  uint32_t n = 1;  // the terminator
  for (const PatternEvent& e : row)
    if (const uint8_t flags = FlagsOf(e); flags != 0) n += 1 + FieldBytes(e, flags);
  return n;
}

uint16_t ChannelsWithEvents(const RowBuffer& row) {
  for (size_t c = row.size(); c > 0; --c)
    if (FlagsOf(row[c - 1]) != 0) return static_cast<uint16_t>(c);
  return 0;
}

uint32_t ReadPackedEvent(std::span<const uint8_t> bytes, uint32_t a, uint8_t flags,
                         PatternEvent& e) {
  const auto next = [&] { return a < bytes.size() ? bytes[a++] : (++a, uint8_t{0}); };
  if (flags & kNoteFollows) {
    e.note = next();
    e.instrument = next();
  }
  if (flags & kEffectFollows) {
    const uint8_t effect = next();
    e.effect = effect & static_cast<uint8_t>(~kParamFollows);
    if (effect & kParamFollows) e.param = next();
  }
  if (flags & kVolumeFollows) e.volume = next();
  return a;
}

uint32_t SkipPackedEvent(std::span<const uint8_t> bytes, uint32_t a, uint8_t flags) {
  if (flags & kNoteFollows) a += 2;
  if (flags & kEffectFollows) a += (a < bytes.size() && (bytes[a] & kParamFollows)) ? 2 : 1;
  if (flags & kVolumeFollows) a += 1;
  return a;
}

}  // namespace player::core
