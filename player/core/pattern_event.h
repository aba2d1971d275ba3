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

// The volume column's byte as the command it holds: 0x00..0x40 sets that volume; from 0x50 to
// 0xEF the high nibble names the command and the low one is its amount; every other byte
// (0x41..0x4F, 0xF0 and up, none) holds no command.
enum class VolumeCommand : uint8_t {
  kNone,
  kSetVolume,
  kSlideDown,
  kSlideUp,
  kFineDown,
  kFineUp,
  kVibratoSpeed,
  kVibrato,  // its depth
  kSetPan,
  kPanSlideLeft,
  kPanSlideRight,
  kTonePorta,
};

struct VolumeColumn {
  VolumeCommand command = VolumeCommand::kNone;
  uint8_t amount = 0;  // the volume of kSetVolume, else the low nibble
  bool operator==(const VolumeColumn&) const = default;
};

constexpr VolumeColumn DecodeVolumeColumn(uint8_t packed) {
  if (packed <= 0x40) return {VolumeCommand::kSetVolume, packed};
  constexpr VolumeCommand kByHighNibble[16] = {
      VolumeCommand::kNone,         VolumeCommand::kNone,          VolumeCommand::kNone,
      VolumeCommand::kNone,         VolumeCommand::kNone,          VolumeCommand::kSlideDown,
      VolumeCommand::kSlideUp,      VolumeCommand::kFineDown,      VolumeCommand::kFineUp,
      VolumeCommand::kVibratoSpeed, VolumeCommand::kVibrato,       VolumeCommand::kSetPan,
      VolumeCommand::kPanSlideLeft, VolumeCommand::kPanSlideRight, VolumeCommand::kTonePorta,
      VolumeCommand::kNone};
  const VolumeCommand command = kByHighNibble[packed >> 4];
  return {command,
          command == VolumeCommand::kNone ? uint8_t{0} : static_cast<uint8_t>(packed & 15)};
}

}  // namespace player::core
