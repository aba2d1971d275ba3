#include "player/fx/translate.h"

#include <gtest/gtest.h>

namespace player::fx {
namespace {

constexpr uint8_t C(EffectCode c) {
  return Code(c);
}
constexpr TranslatedEffect E(EffectCode c, uint8_t p) {
  return {C(c), p};
}
constexpr TranslatedEffect Raw(uint8_t c, uint8_t p) {
  return {c, p};
}
TranslatedEffect Volume(uint8_t v) {
  TranslatedEffect t;
  t.setsVolume = true;
  t.volume = v;
  return t;
}
TranslatedEffect KeyOff() {
  TranslatedEffect t;
  t.keyOff = true;
  return t;
}

struct Case {
  uint8_t command, param;
  TranslatedEffect expected;
};

TEST(TranslateMod, Table) {
  for (const Case& c : std::initializer_list<Case>{
           {0x0, 0x00, {}},
           {0x0, 0x37, E(EffectCode::kArpeggio, 0x37)},
           {0x1, 0x12, E(EffectCode::kPortaUp, 0x12)},
           {0x3, 0x00, E(EffectCode::kTonePorta, 0x00)},
           {0x5, 0x00, E(EffectCode::kTonePorta, 0x00)},
           {0x5, 0x04, E(EffectCode::kTonePortaVolSlide, 0x04)},
           {0x6, 0x00, E(EffectCode::kVibrato, 0x00)},
           {0x6, 0x40, E(EffectCode::kVibratoVolSlide, 0x40)},
           {0x8, 0x80, E(EffectCode::kSetPan, 255)},
           {0x8, 0x40, E(EffectCode::kSetPan, 127)},
           {0x8, 0xA4, E(EffectCode::kSetPan, 127)},
           {0x8, 0x00, E(EffectCode::kSetPan, 0)},
           {0x8, 0x90, {}},
           {0x9, 0x10, E(EffectCode::kSampleOffset, 0x10)},
           {0xC, 0x50, Volume(64)},
           {0xC, 0x20, Volume(32)},
           {0xD, 0x17, E(EffectCode::kPatternBreak, 17)},
           {0xD, 0x1F, E(EffectCode::kPatternBreak, 25)},
           {0xE, 0x8F, E(EffectCode::kSetPan, 255)},
           {0xE, 0xD3, E(EffectCode::kNoteDelay, 0x83)},
           {0xE, 0x62, E(EffectCode::kPatternLoop, 2)},
           {0xE, 0x93, E(EffectCode::kRetrigger, 3)},
           {0xE, 0x05, E(EffectCode::kFilter, 5)},
           {0xE, 0xF1, E(EffectCode::kInvertLoop, 1)},
           {0xF, 0x1F, E(EffectCode::kSetSpeed, 0x1F)},
           {0xF, 0x20, E(EffectCode::kSetTempo, 0x20)},
       })
    EXPECT_EQ(TranslateMod(c.command, c.param, false), c.expected)
        << int(c.command) << " " << int(c.param);
  EXPECT_EQ(TranslateMod(0xF, 0x7D, true), E(EffectCode::kSetSpeed, 0x7D));
}

TEST(TranslateXm, Table) {
  constexpr uint8_t K = 'K' - 'A' + 10, X = 'X' - 'A' + 10;
  for (const Case& c : std::initializer_list<Case>{
           {0x0, 0x00, {}},
           {0x0, 0x47, E(EffectCode::kArpeggio, 0x47)},
           {0x5, 0x00, E(EffectCode::kTonePortaVolSlide, 0)},
           {0x6, 0x00, E(EffectCode::kVibratoVolSlide, 0)},
           {0x8, 0xC0, E(EffectCode::kSetPan, 0xC0)},
           {0xB, 0x02, E(EffectCode::kPositionJump, 2)},
           {0xC, 0x50, Volume(0x40)},
           {0xD, 0x17, E(EffectCode::kPatternBreak, 17)},
           {0xE, 0x62, E(EffectCode::kPatternLoop, 2)},
           {0xE, 0x83, E(EffectCode::kPanSlide, 3)},
           {0xE, 0xD2, E(EffectCode::kNoteDelay, 2)},
           {0xF, 0x06, E(EffectCode::kSetSpeed, 6)},
           {0xF, 0x7D, E(EffectCode::kSetTempo, 0x7D)},
           {'G' - 'A' + 10, 0x20, E(EffectCode::kSetGlobalVolume, 0x20)},
           {'H' - 'A' + 10, 0x01, E(EffectCode::kGlobalVolSlide, 1)},
           {K, 0x20, KeyOff()},
           {K, 0x00, KeyOff()},
           {'L' - 'A' + 10, 0x08, E(EffectCode::kSetEnvelopePosition, 8)},
           {'P' - 'A' + 10, 0x0F, E(EffectCode::kPanSlide, 0x0F)},
           {'R' - 'A' + 10, 0x43, E(EffectCode::kRetrigger, 0x43)},
           {'T' - 'A' + 10, 0x21, E(EffectCode::kTremor, 0x21)},
           {X, 0x15, E(EffectCode::kExtraFinePortaUp, 5)},
           {X, 0x23, E(EffectCode::kExtraFinePortaDown, 3)},
           {X, 0x05, E(EffectCode::kTremor, 5)},
           {X, 0x42, E(EffectCode::kFineVibrato, 2)},
           {X, 0x61, E(EffectCode::kSetEnvelopePosition, 1)},
           {X, 0x74, Raw(0x27, 4)},
           {'I' - 'A' + 10, 0x12, {}},
           {'Z' - 'A' + 10, 0x12, {}},
           {40, 0x12, {}},
       })
    EXPECT_EQ(TranslateXm(c.command, c.param, false, false), c.expected)
        << int(c.command) << " " << int(c.param);
  EXPECT_EQ(TranslateXm(0xC, 0x50, true, false), E(EffectCode::kSetVolume, 0x40));
  EXPECT_EQ(TranslateXm(0xF, 0x7D, false, true), E(EffectCode::kSetSpeed, 0x7D));
}

TEST(TranslateS3m, TableWithAFreshMemory) {
  for (const Case& c : std::initializer_list<Case>{
           {'A' - '@', 0x06, E(EffectCode::kSetSpeed, 6)},
           {'C' - '@', 0x17, E(EffectCode::kPatternBreak, 17)},
           {'D' - '@', 0x0F, E(EffectCode::kVolSlide, 0x0F)},
           {'D' - '@', 0xF0, E(EffectCode::kVolSlide, 0xF0)},
           {'D' - '@', 0x40, E(EffectCode::kVolSlide, 0x40)},
           {'D' - '@', 0x04, E(EffectCode::kVolSlide, 0x04)},
           {'D' - '@', 0x3F, E(EffectCode::kFineVolUp, 3)},
           {'D' - '@', 0xF3, E(EffectCode::kFineVolDown, 3)},
           {'E' - '@', 0xF2, E(EffectCode::kFinePortaDown, 2)},
           {'E' - '@', 0xE2, E(EffectCode::kExtraFinePortaDown, 2)},
           {'E' - '@', 0xD2, E(EffectCode::kPortaDown, 0xD2)},
           {'F' - '@', 0xF2, E(EffectCode::kFinePortaUp, 2)},
           {'F' - '@', 0xE1, E(EffectCode::kExtraFinePortaUp, 1)},
           {'F' - '@', 0x10, E(EffectCode::kPortaUp, 0x10)},
           {'H' - '@', 0x40, E(EffectCode::kVibrato, 0)},
           {'H' - '@', 0x44, E(EffectCode::kVibrato, 0x44)},
           {'S' - '@', 0xB2, E(EffectCode::kPatternLoop, 0x82)},
           {'S' - '@', 0x8F, E(EffectCode::kSetPan, 255)},
           {'S' - '@', 0xD3, E(EffectCode::kNoteDelay, 3)},
           {'S' - '@', 0x13, E(EffectCode::kGlissando, 3)},
           {'S' - '@', 0x23, E(EffectCode::kSetFinetune, 3)},
           {'S' - '@', 0x31, E(EffectCode::kVibratoWaveform, 1)},
           {'S' - '@', 0x75, E(EffectCode::kNone, 5)},
           {'T' - '@', 0x7D, E(EffectCode::kSetTempo, 0x7D)},
           {'U' - '@', 0x22, E(EffectCode::kFineVibrato, 0x22)},
           {'V' - '@', 0x30, E(EffectCode::kSetGlobalVolume, 0x30)},
           {'X' - '@', 0x80, E(EffectCode::kSetPan, 255)},
           {'X' - '@', 0xA4, E(EffectCode::kSetPan, 127)},
           {'X' - '@', 0x90, {}},
           {'Z' - '@', 0x10, E(EffectCode::kSetPan, 0x10)},
           {'M' - '@', 0x12, E(EffectCode::kNone, 0x12)},
           {0, 0x12, E(EffectCode::kNone, 0x12)},
       }) {
    S3mTranslator t;
    EXPECT_EQ(t.Translate(0, c.command, c.param), c.expected)
        << char(c.command + '@') << " " << int(c.param);
  }
}

TEST(TranslateS3m, ZeroInfoDecidesOnTheChannelsLastInfo) {
  S3mTranslator t;
  EXPECT_EQ(t.Translate(3, 'D' - '@', 0x3F), E(EffectCode::kFineVolUp, 3));
  EXPECT_EQ(t.Translate(5, 'D' - '@', 0x04), E(EffectCode::kVolSlide, 4));  // other channel
  // D00 after D3F: still a fine slide up, with parameter 0 left to the shared memory.
  EXPECT_EQ(t.Translate(3, 'D' - '@', 0x00), E(EffectCode::kFineVolUp, 0));
  EXPECT_EQ(t.Translate(5, 'D' - '@', 0x00), E(EffectCode::kVolSlide, 0));
  // An unrelated command with a non-zero info byte is remembered too.
  EXPECT_EQ(t.Translate(3, 'A' - '@', 0xE5), E(EffectCode::kSetSpeed, 0xE5));
  EXPECT_EQ(t.Translate(3, 'E' - '@', 0x00), E(EffectCode::kExtraFinePortaDown, 0));
  EXPECT_EQ(t.Translate(3, 'S' - '@', 0xD1), E(EffectCode::kNoteDelay, 1));
  EXPECT_EQ(t.Translate(3, 'S' - '@', 0x00), E(EffectCode::kNoteDelay, 0));
}

}  // namespace
}  // namespace player::fx
