#pragma once
// One channel's event in one row, as the loaders fill the row buffer and the sequencer reads
// it back from the packed pattern: note codes (octave * 16 + semitone, 0xFE key off), the
// instrument, the internal effect code with its parameter and the volume column's byte.
#include <array>
#include <cstdint>

#include "player/core/channels.h"

namespace player::core {

inline constexpr uint8_t kNoteNone = 0xFF;
inline constexpr uint8_t kNoteKeyOff = 0xFE;
inline constexpr uint8_t kInstrumentNone = 0xFF;
inline constexpr uint8_t kEffectNone = 0x7F;
inline constexpr uint8_t kVolumeNone = 0xFF;

struct PatternEvent {
  uint8_t note = kNoteNone;
  uint8_t instrument = kInstrumentNone;
  uint8_t effect = kEffectNone;
  uint8_t param = 0;
  uint8_t volume = kVolumeNone;
  bool operator==(const PatternEvent&) const = default;
};

using RowBuffer = std::array<PatternEvent, kMaxChannels>;

}  // namespace player::core
