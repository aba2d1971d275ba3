#pragma once
// The internal effect vocabulary that every format's effects are translated into.
#include <cstdint>

namespace player::fx {

enum class EffectCode : uint8_t {
  kArpeggio = 0x00,
  kPortaUp = 0x01,
  kPortaDown = 0x02,
  kTonePorta = 0x03,
  kVibrato = 0x04,
  kTonePortaVolSlide = 0x05,
  kVibratoVolSlide = 0x06,
  kTremolo = 0x07,
  kSetPan = 0x08,
  kSampleOffset = 0x09,
  kVolSlide = 0x0A,
  kPositionJump = 0x0B,
  kSetVolume = 0x0C,
  kPatternBreak = 0x0D,
  kSetTempo = 0x0E,
  kSetSpeed = 0x0F,
  kFilter = 0x10,
  kFinePortaUp = 0x11,
  kFinePortaDown = 0x12,
  kGlissando = 0x13,
  kVibratoWaveform = 0x14,
  kSetFinetune = 0x15,
  kPatternLoop = 0x16,
  kTremoloWaveform = 0x17,
  kPanSlide = 0x18,
  kRetrigger = 0x19,
  kFineVolUp = 0x1A,
  kFineVolDown = 0x1B,
  kNoteCut = 0x1C,
  kNoteDelay = 0x1D,
  kPatternDelay = 0x1E,
  kInvertLoop = 0x1F,
  kTremor = 0x20,
  kExtraFinePortaUp = 0x21,
  kExtraFinePortaDown = 0x22,
  kSetGlobalVolume = 0x23,
  kFineVibrato = 0x24,
  kGlobalVolSlide = 0x25,
  kSetEnvelopePosition = 0x26,
  kNone = 0x7F,
};

constexpr uint8_t Code(EffectCode c) {
  return static_cast<uint8_t>(c);
}

}  // namespace player::fx
