#include "player/fx/translate.h"

namespace player::fx {

namespace {

TranslatedEffect Effect(EffectCode code, uint8_t param) {
  return {Code(code), param};
}

uint8_t DecimalRow(uint8_t p) {
  return static_cast<uint8_t>(10 * (p >> 4) + (p & 15));
}

// 0x00..0x80 spread over the full pan; 0xA4 is the old surround value, taken as the centre.
TranslatedEffect ClassicPan(uint8_t p) {
  if (p > 0x80 && p != 0xA4) return {};
  const uint32_t v = p == 0xA4 ? 0x40 : p;
  return Effect(EffectCode::kSetPan, static_cast<uint8_t>((v * 510) >> 8));
}

TranslatedEffect SpeedOrTempo(uint8_t p, bool speedOnlyFxx) {
  return Effect(p < 0x20 || speedOnlyFxx ? EffectCode::kSetSpeed : EffectCode::kSetTempo, p);
}

TranslatedEffect Raw(uint8_t code, uint8_t param) {
  return {code, param};
}

}  // namespace

TranslatedEffect TranslateMod(uint8_t command, uint8_t p, bool speedOnlyFxx) {
  const uint8_t s = p >> 4, y = p & 15;
  switch (command & 15) {
    case 0x0:
      return p == 0 ? TranslatedEffect{} : Effect(EffectCode::kArpeggio, p);
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4:
    case 0x7:
    case 0x9:
    case 0xA:
    case 0xB:
      return Raw(command & 15, p);
    case 0x5:
      return Effect(p == 0 ? EffectCode::kTonePorta : EffectCode::kTonePortaVolSlide, p);
    case 0x6:
      return Effect(p == 0 ? EffectCode::kVibrato : EffectCode::kVibratoVolSlide, p);
    case 0x8:
      return ClassicPan(p);
    case 0xC: {
      TranslatedEffect t;
      t.setsVolume = true;
      t.volume = p < 64 ? p : 64;
      return t;
    }
    case 0xD:
      return Effect(EffectCode::kPatternBreak, DecimalRow(p));
    case 0xE:
      if (s == 0x8) return Effect(EffectCode::kSetPan, static_cast<uint8_t>(y * 17));
      // Bit 7 marks a MOD note delay, which holds the old volume differently.
      if (s == 0xD) return Effect(EffectCode::kNoteDelay, static_cast<uint8_t>(y + 0x80));
      return Raw(static_cast<uint8_t>(0x10 + s), y);
    default:  // 0xF
      return SpeedOrTempo(p, speedOnlyFxx);
  }
}

TranslatedEffect TranslateXm(uint8_t type, uint8_t p, bool hasVolume, bool speedOnlyFxx) {
  switch (type) {
    case 0x00:
      return p == 0 ? TranslatedEffect{} : Effect(EffectCode::kArpeggio, p);
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
      return Raw(type, p);
    case 0x0C: {  // C: set volume, moved into an empty volume column
      const uint8_t v = p < 64 ? p : 64;
      if (hasVolume) return Effect(EffectCode::kSetVolume, v);
      TranslatedEffect t;
      t.setsVolume = true;
      t.volume = v;
      return t;
    }
    case 0x0D:
      return Effect(EffectCode::kPatternBreak, DecimalRow(p));
    case 0x0E:
      return Raw(static_cast<uint8_t>(0x10 + (p >> 4)), p & 15);
    case 0x0F:
      return SpeedOrTempo(p, speedOnlyFxx);
    case 'G' - 'A' + 10:
      return Effect(EffectCode::kSetGlobalVolume, p);
    case 'H' - 'A' + 10:
      return Effect(EffectCode::kGlobalVolSlide, p);
    case 'K' - 'A' + 10: {
      TranslatedEffect t;
      t.keyOff = true;
      return t;
    }
    case 'L' - 'A' + 10:
      return Effect(EffectCode::kSetEnvelopePosition, p);
    case 'P' - 'A' + 10:
      return Effect(EffectCode::kPanSlide, p);
    case 'R' - 'A' + 10:
      return Effect(EffectCode::kRetrigger, p);
    case 'T' - 'A' + 10:
      return Effect(EffectCode::kTremor, p);
    case 'X' - 'A' + 10:  // X7y and up land on codes that do nothing
      return Raw(static_cast<uint8_t>(0x20 + (p >> 4)), p & 15);
    default:
      return {};
  }
}

TranslatedEffect S3mTranslator::Translate(uint8_t channel, uint8_t command, uint8_t p) {
  uint8_t& m = memory_[channel % core::kMaxChannels];
  if (p != 0) m = p;
  const uint8_t hi = m >> 4, lo = m & 15;
  switch (command) {
    case 'A' - '@':
      return Effect(EffectCode::kSetSpeed, p);
    case 'B' - '@':
      return Effect(EffectCode::kPositionJump, p);
    case 'C' - '@':
      return Effect(EffectCode::kPatternBreak, DecimalRow(p));
    case 'D' - '@':
      if (m != 0xF0 && m != 0x0F) {
        if (lo == 0xF) return Effect(EffectCode::kFineVolUp, p >> 4);
        if (hi == 0xF) return Effect(EffectCode::kFineVolDown, p & 15);
      }
      return Effect(EffectCode::kVolSlide, (p & 15) != 0 ? (p & 15) : p);
    case 'E' - '@':
    case 'F' - '@': {
      const bool up = command == 'F' - '@';
      if (m <= 0xDF) return Effect(up ? EffectCode::kPortaUp : EffectCode::kPortaDown, p);
      if (m <= 0xEF)
        return Effect(up ? EffectCode::kExtraFinePortaUp : EffectCode::kExtraFinePortaDown, p & 15);
      return Effect(up ? EffectCode::kFinePortaUp : EffectCode::kFinePortaDown, p & 15);
    }
    case 'G' - '@':
      return Effect(EffectCode::kTonePorta, p);
    case 'H' - '@':
      return Effect(EffectCode::kVibrato, (p & 15) == 0 ? 0 : p);
    case 'I' - '@':
      return Effect(EffectCode::kTremor, p);
    case 'J' - '@':
      return Effect(EffectCode::kArpeggio, p);
    case 'K' - '@':
      return Effect(EffectCode::kVibratoVolSlide, p);
    case 'L' - '@':
      return Effect(EffectCode::kTonePortaVolSlide, p);
    case 'O' - '@':
      return Effect(EffectCode::kSampleOffset, p);
    case 'Q' - '@':
      return Effect(EffectCode::kRetrigger, p);
    case 'R' - '@':
      return Effect(EffectCode::kTremolo, p);
    case 'S' - '@': {
      const uint8_t y = p & 15;
      switch ((p != 0 ? p : m) >> 4) {
        case 0x0:
          return Effect(EffectCode::kFilter, y);
        case 0x1:
          return Effect(EffectCode::kGlissando, y);
        case 0x2:
          return Effect(EffectCode::kSetFinetune, y);
        case 0x3:
          return Effect(EffectCode::kVibratoWaveform, y);
        case 0x4:
          return Effect(EffectCode::kTremoloWaveform, y);
        case 0x8:
          return Effect(EffectCode::kSetPan, static_cast<uint8_t>(y * 17));
        case 0xB:  // song-wide in S3M
          return Effect(EffectCode::kPatternLoop, static_cast<uint8_t>(y + 0x80));
        case 0xC:
          return Effect(EffectCode::kNoteCut, y);
        case 0xD:
          return Effect(EffectCode::kNoteDelay, y);
        case 0xE:
          return Effect(EffectCode::kPatternDelay, y);
        case 0xF:
          return Effect(EffectCode::kInvertLoop, y);
        default:  // kept beside no effect, so it still feeds the parameter memory
          return Effect(EffectCode::kNone, y);
      }
    }
    case 'T' - '@':
      return Effect(EffectCode::kSetTempo, p);
    case 'U' - '@':
      return Effect(EffectCode::kFineVibrato, p);
    case 'V' - '@':
      return Effect(EffectCode::kSetGlobalVolume, p);
    case 'X' - '@':
      return ClassicPan(p);
    case 'Z' - '@':
      return Effect(EffectCode::kSetPan, static_cast<uint8_t>(p * 17));
    default:
      return Effect(EffectCode::kNone, p);
  }
}

}  // namespace player::fx
