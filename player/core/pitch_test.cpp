#include "player/core/pitch.h"

#include <gtest/gtest.h>

#include <cmath>

namespace player::core {
namespace {

TEST(PeriodTable, FollowsItsFormula) {
  for (int i = 0; i < 768; ++i)
    EXPECT_EQ(PeriodTable[i], static_cast<uint16_t>(std::lround(1712.0 * std::exp2(-i / 768.0))))
        << i;
  EXPECT_EQ(PeriodTable[0], 1712);
  EXPECT_EQ(PeriodTable[64], 1616);
  EXPECT_EQ(PeriodTable[767], 857);
}

TEST(PeriodNoteTable, CountsTheSemitonePeriodsAbove) {
  struct Case {
    uint16_t x;
    uint8_t semitone;
  };
  for (Case c : {Case{1813, 0},
                 {1712, 0},
                 {1711, 1},
                 {1616, 1},
                 {1615, 2},
                 {1280, 5},
                 {961, 10},
                 {960, 10},
                 {959, 11},
                 {0, 11}})
    EXPECT_EQ(PeriodNoteTable[c.x], c.semitone) << c.x;
}

TEST(NotePeriod, ScalesAndShifts) {
  EXPECT_EQ(NotePeriod(0x1000, 0, 0, 4), 1712u);
  EXPECT_EQ(NotePeriod(0x1000, 1, 0, 4), 1616u);
  EXPECT_EQ(NotePeriod(0x1000, 0, 0, 0), 1712u * 16);
  EXPECT_EQ(NotePeriod(0x1000, 0, 0, 9), 1712u * 16 >> 9);
  EXPECT_EQ(NotePeriod(0x2000, 11, 63, 4), (0x2000u * PeriodTable[767] >> 8) >> 4);
}

struct NoteCase {
  uint32_t period;
  uint32_t periodScale;
  uint8_t relativeNote;  // packed octave:semitone
  int8_t realOctave;
  uint8_t realSemitone;
  uint8_t noteOctave;
  uint8_t noteSemitone;
};

TEST(PeriodToNote, PeriodModeFindsTheSoundingAndTheWrittenNote) {
  for (const NoteCase& c : {
           NoteCase{1712, 0x1000, 0x00, 4, 0, 4, 0},
           NoteCase{1616, 0x1000, 0x00, 4, 1, 4, 1},
           NoteCase{856, 0x1000, 0x00, 5, 0, 5, 0},
           NoteCase{3424, 0x1000, 0x00, 3, 0, 3, 0},
           NoteCase{1712 * 2, 0x2000, 0x00, 4, 0, 4, 0},
           NoteCase{1712, 0x1000, 0x01, 4, 0, 3, 11},  // sample a semitone up
           NoteCase{1712, 0x1000, 0xF0, 4, 0, 5, 0},   // an octave down
           NoteCase{4, 0x1000, 0x00, 9, 11, 9, 11},
           NoteCase{0x6B00, 0x800, 0x00, -1, 0, 0, 0},  // below the octaves: negative
           NoteCase{0x6B00, 0x1000, 0x00, 0, 0, 0, 0},
       }) {
    core::ChannelState ch;
    ch.period = c.period;
    ch.periodScale = c.periodScale;
    ch.relativeSemitone = c.relativeNote & 0x0F;
    ch.relativeOctave = static_cast<int8_t>(static_cast<int8_t>(c.relativeNote) >> 4);
    PeriodToNote(0, ch);
    EXPECT_EQ(ch.realOctave, c.realOctave) << c.period;
    EXPECT_EQ(ch.realSemitone, c.realSemitone) << c.period;
    EXPECT_EQ(ch.noteOctave, c.noteOctave) << c.period;
    EXPECT_EQ(ch.noteSemitone, c.noteSemitone) << c.period;
  }
}

TEST(PeriodToNote, LinearModeKeepsTheRealNote) {
  core::ChannelState ch;
  ch.period = 1;  // not looked at in this mode
  ch.realOctave = 4;
  ch.realSemitone = 2;
  ch.relativeSemitone = 5;
  ch.relativeOctave = -1;
  PeriodToNote(1, ch);
  EXPECT_EQ(ch.realOctave, 4);
  EXPECT_EQ(ch.realSemitone, 2);
  EXPECT_EQ(ch.noteSemitone, 9);
  EXPECT_EQ(ch.noteOctave, 4);  // 4 - 1 (borrow) + 1
}

}  // namespace
}  // namespace player::core
