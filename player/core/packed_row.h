#pragma once
// The packed row format of the pattern block, written by the loaders and read by the
// sequencer. A row is its events in ascending channel order and a 0x00 terminator; an event
// is a flag byte (the channel in bits 0-4, then which fields follow), then those bytes. The
// effect byte has bit 7 set when a parameter byte follows it. A flag byte always has one of
// bits 5 to 7 set, so it is never the terminator.
#include <cstdint>
#include <span>

#include "player/core/pattern_event.h"

namespace player::core {

inline constexpr uint8_t kRowEnd = 0x00;
inline constexpr uint8_t kChannelBits = 0x1F;
inline constexpr uint8_t kNoteFollows = 0x20;  // the note, then the instrument
inline constexpr uint8_t kEffectFollows = 0x40;
inline constexpr uint8_t kVolumeFollows = 0x80;
inline constexpr uint8_t kParamFollows = 0x80;  // in the effect byte

inline constexpr uint32_t kMaxPackedRow = kMaxChannels * 6 + 1;

// The row as its packed bytes, into `out`; returns how many there are.
uint32_t PackRowBytes(const RowBuffer& row, std::span<uint8_t, kMaxPackedRow> out);
// The bytes the row packs into.
uint32_t PackedRowSize(const RowBuffer& row);
// One more than the highest channel with an event in the row; 0 for an empty row.
uint16_t ChannelsWithEvents(const RowBuffer& row);

// Reading packed rows back from their bytes: the byte at `at` (past the end, a row's end);
// an event's fields from `at`, the byte after its flag byte, and the offset of the next flag
// byte. Fields past the end read as zeros.
inline uint8_t PackedByte(std::span<const uint8_t> bytes, uint32_t at) {
  return at < bytes.size() ? bytes[at] : kRowEnd;
}
uint32_t ReadPackedEvent(std::span<const uint8_t> bytes, uint32_t at, uint8_t flags,
                         PatternEvent& event);
uint32_t SkipPackedEvent(std::span<const uint8_t> bytes, uint32_t at, uint8_t flags);

}  // namespace player::core
