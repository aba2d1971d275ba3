#pragma once
// The packed row format of the pattern block, written by the loaders and read by the
// sequencer. A row is its events in ascending channel order and a 0x00 terminator; an event
// is a flag byte (the channel in bits 0-4, then which fields follow), then those bytes. The
// effect byte has bit 7 set when a parameter byte follows it. A flag byte always has one of
// bits 5 to 7 set, so it is never the terminator.
#include <cstdint>

#include "pc/memory/memory.h"
#include "player/player.h"

namespace player::core {

inline constexpr uint8_t kRowEnd = 0x00;
inline constexpr uint8_t kChannelBits = 0x1F;
inline constexpr uint8_t kNoteFollows = 0x20;  // the note, then the instrument
inline constexpr uint8_t kEffectFollows = 0x40;
inline constexpr uint8_t kVolumeFollows = 0x80;
inline constexpr uint8_t kParamFollows = 0x80;  // in the effect byte

inline constexpr uint32_t kMaxPackedRow = 32 * 6 + 1;

// Appends the row buffer as one row at the pattern write reference, resets every slot to
// the empty event, and updates channelsUsed and patternBytes. Returns the bytes written.
uint32_t PackRow(Player& p);

// The bytes PackRow will write for the row buffer as it stands.
uint32_t PackedRowSize(const load::RowBuffer& row);

// Reading a row back: `at` is the address of the byte after an event's flag byte. Each
// returns the address of the next flag byte.
uint32_t ReadPackedEvent(const pc::Memory& m, uint32_t at, uint8_t flags,
                         load::PatternEvent& event);
uint32_t SkipPackedEvent(const pc::Memory& m, uint32_t at, uint8_t flags);

}  // namespace player::core
