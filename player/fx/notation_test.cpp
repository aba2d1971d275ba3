#include "player/fx/notation.h"

#include <gtest/gtest.h>

#include <string>

#include "player/core/pattern_event.h"
#include "player/fx/translate.h"

namespace player::fx {
namespace {

constexpr uint8_t kNone = Code(EffectCode::kNone);

// A notation's command and parameter as the file holds them: MOD and XM number their
// commands 0..9, A.. as the digits read, S3M from A = 1.
struct Written {
  uint8_t command, param;
};
Written Parse(const std::string& n, bool s3m) {
  const auto digit = [](char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10); };
  const uint8_t command =
      s3m ? static_cast<uint8_t>(n[0] - '@') : static_cast<uint8_t>(digit(n[0]));
  return {command, static_cast<uint8_t>(digit(n[1]) << 4 | digit(n[2]))};
}

// What an event holds after a translation: its effect and the volume column it may set.
struct Held {
  uint8_t effect, param, volume;
  bool operator==(const Held&) const = default;
};
Held HeldBy(const TranslatedEffect& t) {
  // A command that does nothing keeps a parameter nobody reads.
  return {t.effect, t.effect == kNone ? uint8_t{0} : t.param,
          t.setsVolume ? t.volume : core::kVolumeNone};
}

std::string Show(const Held& h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02X %02X vol %02X", h.effect, h.param, h.volume);
  return buf;
}

// Every command and parameter of MOD and XM: the notation of what it becomes is read back by
// the format's own translation to the same effect.
TEST(Notation, ModAndXmReadBackToTheSameEffect) {
  for (const bool xm : {false, true}) {
    const Notation format = xm ? Notation::kXm : Notation::kMod;
    for (const bool speedOnly : {false, true}) {
      for (unsigned command = 0; command < (xm ? 36u : 16u); ++command) {
        for (unsigned p = 0; p < 256; ++p) {
          for (const bool hasVolume : {false, true}) {
            const auto translate = [&](uint8_t c, uint8_t q) {
              return xm ? TranslateXm(c, q, hasVolume, speedOnly) : TranslateMod(c, q, speedOnly);
            };
            const TranslatedEffect t =
                translate(static_cast<uint8_t>(command), static_cast<uint8_t>(p));
            if (t.keyOff) continue;  // a note, not an effect
            const Held held = HeldBy(t);
            // XM's C moved into an empty volume column is shown there.
            const uint8_t columnVolume = xm ? core::kVolumeNone : held.volume;
            const std::string n = EffectNotation(format, held.effect, held.param, columnVolume);
            SCOPED_TRACE((xm ? "XM " : "MOD ") + std::to_string(command) + " " + std::to_string(p) +
                         " -> " + Show(held) + " -> '" + n + "'");
            if (n.empty()) {
              EXPECT_EQ(held.effect, kNone);
              EXPECT_TRUE(xm || held.volume == core::kVolumeNone);
              if (xm && t.setsVolume) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02X", t.volume);
                EXPECT_EQ(VolumeNotation(format, t.volume), hex);
              }
              continue;
            }
            ASSERT_EQ(n.size(), 3u);
            const Written w = Parse(n, false);
            EXPECT_EQ(HeldBy(translate(w.command, w.param)), held);
          }
        }
      }
    }
  }
}

// Every S3M command and parameter after every last parameter of its channel (the commands
// with 00 take it): the notation, translated after the same last parameter, is the same
// effect.
TEST(Notation, S3mReadsBackToTheSameEffect) {
  for (unsigned last = 0; last < 256; ++last) {
    S3mTranslator before;
    before.Translate(0, 'D' - '@', static_cast<uint8_t>(last));  // the channel's memory
    for (unsigned command = 1; command <= 26; ++command) {
      for (unsigned p = 0; p < 256; ++p) {
        if (last != 0 && p != 0) continue;  // only 00 reads the memory
        S3mTranslator first = before, second = before;
        const Held held =
            HeldBy(first.Translate(0, static_cast<uint8_t>(command), static_cast<uint8_t>(p)));
        const std::string n = EffectNotation(Notation::kS3m, held.effect, held.param, 0xFF);
        SCOPED_TRACE("S3M " + std::string(1, static_cast<char>('@' + command)) + " " +
                     std::to_string(p) + " after " + std::to_string(last) + " -> " + Show(held) +
                     " -> '" + n + "'");
        if (n.empty()) {
          EXPECT_EQ(held.effect, kNone);
          continue;
        }
        ASSERT_EQ(n.size(), 3u);
        const Written w = Parse(n, true);
        EXPECT_EQ(HeldBy(second.Translate(0, w.command, w.param)), held);
      }
    }
  }
}

TEST(Notation, AsTrackersWriteThem) {
  struct Case {
    Notation format;
    uint8_t effect, param, volume;
    std::string text;
  };
  const auto c = [](EffectCode e) { return Code(e); };
  for (const Case& k : {
           Case{Notation::kMod, kNone, 0, 0x40, "C40"},
           Case{Notation::kMod, c(EffectCode::kVolSlide), 0x0F, 0xFF, "A0F"},
           Case{Notation::kMod, c(EffectCode::kRetrigger), 0x01, 0xFF, "E91"},
           Case{Notation::kMod, c(EffectCode::kNoteDelay), 0x83, 0xFF, "ED3"},
           Case{Notation::kMod, c(EffectCode::kPatternBreak), 16, 0xFF, "D16"},
           Case{Notation::kMod, kNone, 0, 0xFF, ""},
           Case{Notation::kXm, c(EffectCode::kSetVolume), 0x40, 0xFF, "C40"},
           Case{Notation::kXm, c(EffectCode::kRetrigger), 0x13, 0xFF, "R13"},
           Case{Notation::kXm, c(EffectCode::kExtraFinePortaUp), 0x02, 0xFF, "X12"},
           Case{Notation::kXm, c(EffectCode::kSetGlobalVolume), 0x20, 0xFF, "G20"},
           Case{Notation::kS3m, c(EffectCode::kVolSlide), 0x0F, 0xFF, "D0F"},
           Case{Notation::kS3m, c(EffectCode::kFineVolUp), 0x03, 0xFF, "D3F"},
           Case{Notation::kS3m, c(EffectCode::kPatternLoop), 0x81, 0xFF, "SB1"},
           Case{Notation::kS3m, c(EffectCode::kSetSpeed), 0x06, 0xFF, "A06"},
           Case{Notation::kS3m, c(EffectCode::kSetPan), 0x88, 0xFF, "S88"},
       }) {
    EXPECT_EQ(EffectNotation(k.format, k.effect, k.param, k.volume), k.text) << k.text;
  }
  EXPECT_EQ(VolumeNotation(Notation::kXm, 0x40), "40");
  EXPECT_EQ(VolumeNotation(Notation::kXm, 0x54), "-4");  // the file's 0x64
  EXPECT_EQ(VolumeNotation(Notation::kXm, 0xE8), "M8");
  EXPECT_EQ(VolumeNotation(Notation::kS3m, 64), "64");
  EXPECT_EQ(VolumeNotation(Notation::kS3m, 0xFF), "");
  EXPECT_EQ(VolumeNotation(Notation::kMod, 0x20), "");
}

}  // namespace
}  // namespace player::fx
