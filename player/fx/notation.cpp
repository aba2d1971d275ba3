#include "player/fx/notation.h"

#include "player/core/pattern_event.h"
#include "player/fx/effect_code.h"

namespace player::fx {

namespace {

using E = EffectCode;

char Hex(unsigned n) {
  return "0123456789ABCDEF"[n & 15];
}

std::string Command(char letter, uint8_t param) {
  return {letter, Hex(param >> 4u), Hex(param)};
}

std::string Command(char letter, char first, uint8_t low) {
  return {letter, first, Hex(low)};
}

// A row of a break as the file writes it: decimal digits, read as the nibbles of a byte.
uint8_t DecimalDigits(uint8_t row) {
  const unsigned tens = row / 10 > 15 ? 15 : row / 10;
  return static_cast<uint8_t>(tens << 4 | (row - 10 * tens));
}

// MOD's and S3M's classic pan byte 00..80 (spread over the full pan) that gives `pan`, if one
// does.
int ClassicPanByte(uint8_t pan) {
  for (unsigned v = 0; v <= 0x80; ++v)
    if (((v * 510) >> 8) == pan) return static_cast<int>(v);
  return -1;
}

// The extended commands (E in MOD and XM) as their subcommand.
int ExtendedSubcommand(uint8_t effect) {
  if (effect >= 0x10 && effect <= 0x1F) return effect - 0x10;
  return -1;
}

std::string ModOrXm(bool xm, uint8_t effect, uint8_t p, uint8_t volume) {
  switch (static_cast<E>(effect)) {
    case E::kNone:
      return !xm && volume != core::kVolumeNone ? Command('C', volume) : std::string();
    case E::kArpeggio:
    case E::kPortaUp:
    case E::kPortaDown:
    case E::kTonePorta:
    case E::kVibrato:
    case E::kTonePortaVolSlide:
    case E::kVibratoVolSlide:
    case E::kTremolo:
    case E::kSampleOffset:
    case E::kVolSlide:
    case E::kPositionJump:
      return Command(Hex(effect), p);
    case E::kSetPan:
      if (xm) return Command('8', p);
      if (const int v = ClassicPanByte(p); v >= 0) return Command('8', static_cast<uint8_t>(v));
      return Command('E', '8', static_cast<uint8_t>(p / 17));
    case E::kSetVolume:
      return Command('C', p);
    case E::kPatternBreak:
      return Command('D', DecimalDigits(p));
    case E::kSetTempo:
    case E::kSetSpeed:
      return Command('F', p);
    case E::kNoteDelay:
      return Command('E', 'D', p & 0x7F);
    case E::kRetrigger:
      return !xm || p < 16 ? Command('E', '9', p) : Command('R', p);
    case E::kPanSlide:
      return Command('P', p);
    case E::kSetGlobalVolume:
      return Command('G', p);
    case E::kGlobalVolSlide:
      return Command('H', p);
    case E::kSetEnvelopePosition:
      return Command('L', p);
    case E::kTremor:
      return Command('T', p);
    case E::kExtraFinePortaUp:
      return Command('X', '1', p);
    case E::kExtraFinePortaDown:
      return Command('X', '2', p);
    case E::kFineVibrato:
      return Command('X', '4', p);
    default:
      break;
  }
  if (const int s = ExtendedSubcommand(effect); s >= 0) return Command('E', Hex(s), p);
  // XM's X3y and up land on the codes from 0x23 on.
  if (effect >= 0x20 && effect <= 0x2F) return Command('X', Hex(effect - 0x20u), p);
  return Command('?', effect);
}

std::string S3m(uint8_t effect, uint8_t p) {
  // Most commands with 00 take the channel's last parameter, whatever it was.
  switch (static_cast<E>(effect)) {
    case E::kNone:
      return std::string();
    case E::kSetSpeed:
      return Command('A', p);
    case E::kPositionJump:
      return Command('B', p);
    case E::kPatternBreak:
      return Command('C', DecimalDigits(p));
    case E::kVolSlide:
      return p < 16 ? Command('D', '0', p) : Command('D', p & 0xF0);
    case E::kFineVolUp:
      return p == 0 ? Command('D', 0) : std::string{'D', Hex(p), 'F'};
    case E::kFineVolDown:
      return p == 0 ? Command('D', 0) : Command('D', 'F', p);
    case E::kPortaDown:
      return Command('E', p);
    case E::kPortaUp:
      return Command('F', p);
    case E::kExtraFinePortaDown:
      return Command('E', 'E', p);
    case E::kExtraFinePortaUp:
      return Command('F', 'E', p);
    case E::kFinePortaDown:
      return Command('E', 'F', p);
    case E::kFinePortaUp:
      return Command('F', 'F', p);
    case E::kTonePorta:
      return Command('G', p);
    case E::kVibrato:
      return Command('H', p);
    case E::kTremor:
      return Command('I', p);
    case E::kArpeggio:
      return Command('J', p);
    case E::kVibratoVolSlide:
      return Command('K', p);
    case E::kTonePortaVolSlide:
      return Command('L', p);
    case E::kSampleOffset:
      return Command('O', p);
    case E::kRetrigger:
      return Command('Q', p);
    case E::kTremolo:
      return Command('R', p);
    case E::kFilter:
      return Command('S', '0', p);
    case E::kGlissando:
      return Command('S', '1', p);
    case E::kSetFinetune:
      return Command('S', '2', p);
    case E::kVibratoWaveform:
      return Command('S', '3', p);
    case E::kTremoloWaveform:
      return Command('S', '4', p);
    case E::kSetPan:
      if (p % 17 == 0) return Command('S', '8', p / 17);
      if (const int v = ClassicPanByte(p); v >= 0) return Command('X', static_cast<uint8_t>(v));
      for (unsigned z = 0; z < 256; ++z)
        if (static_cast<uint8_t>(z * 17) == p) return Command('Z', static_cast<uint8_t>(z));
      break;
    case E::kPatternLoop:
      return Command('S', 'B', p);
    case E::kNoteCut:
      return Command('S', 'C', p);
    case E::kNoteDelay:
      return Command('S', 'D', p);
    case E::kPatternDelay:
      return Command('S', 'E', p);
    case E::kInvertLoop:
      return Command('S', 'F', p);
    case E::kSetTempo:
      return Command('T', p);
    case E::kFineVibrato:
      return Command('U', p);
    case E::kSetGlobalVolume:
      return Command('V', p);
    default:
      break;
  }
  return Command('?', effect);
}

}  // namespace

std::string EffectNotation(Notation format, uint8_t effect, uint8_t param, uint8_t volume) {
  if (format == Notation::kS3m) return S3m(effect, param);
  return ModOrXm(format == Notation::kXm, effect, param, volume);
}

std::string VolumeNotation(Notation format, uint8_t v) {
  if (v == core::kVolumeNone || format == Notation::kMod) return std::string();
  if (format == Notation::kS3m)
    return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
  if (v <= 0x40) return {Hex(v >> 4u), Hex(v)};
  constexpr char kLetters[] = "-+DUSVPLRM";  // 0x50 .. 0xEF, a letter each 16
  if (v >= 0x50 && v <= 0xEF) return {kLetters[(v - 0x50) >> 4], Hex(v)};
  return "??";
}

}  // namespace player::fx
