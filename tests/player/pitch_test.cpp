// The pitch the card plays: notes of samples at several finetunes, relative notes and C2
// speeds in each format, loaded from a file, played by the sequencer on the emulated card,
// and the voice's Frequency Control read back from the card, against the player's own pitch
// formula and against exact periods.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pc/gf1/registers.h"
#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "player/control/runtime_control.h"
#include "tests/support/mod_builder.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/song_fixture.h"
#include "tests/support/xm_builder.h"

namespace player {
namespace {

constexpr uint32_t kFrequencyFactor = 332528;  // up to 14 channels
constexpr uint8_t kSpeed = 2;

// One note of the fixture: semitone index from C-0 (C-4 is 48) as the player counts notes,
// and the sample's tuning in the format's own terms.
struct Note {
  int index;
  int finetune = 0;         // MOD nibble -8..7, XM byte -128..127
  int relativeNote = 0;     // XM
  uint32_t c2Speed = 8363;  // S3M
};

int Semitone(const std::string& name) {
  static const std::string names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                      "F#", "G-", "G#", "A-", "A#", "B-"};
  const int s = static_cast<int>(std::find(std::begin(names), std::end(names), name.substr(0, 2)) -
                                 std::begin(names));
  return (name[2] - '0') * 12 + s;
}

std::string Name(int index) {
  static const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                "F#", "G-", "G#", "A-", "A#", "B-"};
  return std::string(names[index % 12]) + static_cast<char>('0' + index / 12);
}

uint32_t FinetuneRate(int i) {  // the C-4 rate for finetune i - 128 in 1/128 semitone
  return static_cast<uint32_t>(std::lround(8363.0 * std::pow(2.0, (i - 128) / 1536.0)));
}

// The player's formula in its own whole numbers: the sample's period scale from its C-4
// rate, the sounding semitone's period at C-4, scaled and shifted down by the octave.
uint32_t FormulaFrequency(int sounding, uint32_t c4Rate) {
  const int semitone = sounding % 12, octave = std::clamp(sounding / 12, 0, 9);
  const uint32_t scale = 0x20AB000 / c4Rate;
  const auto c4 = static_cast<uint32_t>(std::lround(1712.0 * std::pow(2.0, -semitone / 12.0)));
  return kFrequencyFactor / (((scale * c4) >> 8) >> octave);
}

// The same in real numbers: what the note would be with exact periods.
double IdealFrequency(int sounding, uint32_t c4Rate) {
  return kFrequencyFactor / (1712.0 * 8363.0 / c4Rate * std::pow(2.0, (48 - sounding) / 12.0));
}

// The voice's Frequency Control as the card holds it, read through its ports.
uint16_t CardFrequency(pc::Machine& m, uint8_t voice) {
  const uint16_t base = m.gf1.basePort();
  m.bus.Out8(static_cast<uint16_t>(base + pc::gf1::kVoiceSelect), voice);
  m.bus.Out8(static_cast<uint16_t>(base + pc::gf1::kRegisterSelect),
             static_cast<uint8_t>(pc::gf1::kFrequencyControl | pc::gf1::kReadForm));
  return m.bus.In16(static_cast<uint16_t>(base + pc::gf1::kDataLow));
}

// Plays the file, one note a row on channel 0, and reads voice 0's step on each row; the
// first row comes on tick `firstRow` (the song's initial speed), the others kSpeed apart.
std::vector<int> Played(const std::vector<uint8_t>& file, const std::string& name, size_t rows,
                        unsigned firstRow = kSpeed, uint8_t modClock = core::kModClockPc) {
  test::SongFixture f;
  control::SetModClock(f.p(), modClock);
  EXPECT_EQ(f.Load(file, name), control::PlayerError::kLoaded);
  control::StartPlayback(f.p(), 255, 36, 1);
  pc::Machine& machine = f.machine();
  const pc::Time start = machine.Now();
  constexpr pc::Time kTick = 20 * pc::kNanosPerMilli;  // tempo 125
  std::vector<int> out;
  for (size_t i = 0; i < rows; ++i) {
    // Its start stage comes a few interrupts after the row's tick.
    machine.RunUntil(start + static_cast<pc::Time>(firstRow + kSpeed * i) * kTick + kTick / 2);
    out.push_back(CardFrequency(machine, 0));
  }
  return out;
}

std::vector<uint8_t> ModFile(const std::vector<Note>& notes) {
  test::ModModule m;
  test::ModPattern pattern;
  pattern.cells.push_back({.row = 0, .channel = 1, .command = 0xF, .param = kSpeed});
  for (size_t i = 0; i < notes.size(); ++i) {
    test::ModSample s;
    s.data.assign(2000, 40);
    s.loopStartWords = 0;
    s.loopLengthWords = 1000;
    s.finetune = static_cast<uint8_t>(notes[i].finetune & 15);
    m.samples.push_back(s);
    pattern.cells.push_back({.row = static_cast<uint8_t>(i),
                             .channel = 0,
                             .period = test::ModPeriod(Name(notes[i].index)),
                             .sample = static_cast<uint8_t>(i + 1)});
  }
  m.patterns = {pattern};
  return test::BuildMod(m);
}

std::vector<uint8_t> S3mFile(const std::vector<Note>& notes) {
  test::S3mModule m;
  m.speed = kSpeed;
  test::S3mPattern pattern;
  for (size_t i = 0; i < notes.size(); ++i) {
    test::S3mSample s;
    s.name = "tone";
    s.data.assign(4000, 0x40);
    s.flags = 1;
    s.loopBegin = 0;
    s.loopEnd = 4000;
    s.c2Speed = notes[i].c2Speed;
    m.instruments.push_back(s);
    pattern.events.push_back(
        {.row = static_cast<uint8_t>(i),
         .channel = 0,
         .note = static_cast<uint8_t>((notes[i].index / 12) * 16 + notes[i].index % 12),
         .instrument = static_cast<uint8_t>(i + 1)});
  }
  m.patterns = {pattern};
  return test::BuildS3m(m);
}

std::vector<uint8_t> XmFile(const std::vector<Note>& notes, bool linear) {
  test::XmModule m;
  m.speed = kSpeed;
  m.linearFrequencies = linear;
  test::XmPattern pattern;
  pattern.rows = 64;
  for (size_t i = 0; i < notes.size(); ++i) {
    test::XmSample s;
    s.data.assign(2000, 40);
    s.loopType = 1;
    s.loopLength = 2000;
    s.finetune = static_cast<int8_t>(notes[i].finetune);
    s.relativeNote = static_cast<int8_t>(notes[i].relativeNote);
    test::XmInstrument instrument;
    instrument.samples = {s};
    m.instruments.push_back(instrument);
    pattern.events.push_back({.row = static_cast<uint8_t>(i),
                              .channel = 0,
                              .note = static_cast<uint8_t>(notes[i].index + 1),
                              .instrument = static_cast<uint8_t>(i + 1)});
  }
  m.patterns = {pattern};
  return test::BuildXm(m);
}

void ExpectPitches(const std::vector<int>& played, const std::vector<Note>& notes,
                   const std::vector<int>& sounding, const std::vector<uint32_t>& rates) {
  ASSERT_EQ(played.size(), notes.size());
  for (size_t i = 0; i < notes.size(); ++i) {
    const uint32_t formula = FormulaFrequency(sounding[i], rates[i]);
    const double ideal = IdealFrequency(sounding[i], rates[i]);
    SCOPED_TRACE(::testing::Message()
                 << "row " << i << " " << Name(notes[i].index) << " at " << rates[i] << " Hz: card "
                 << played[i] << ", formula " << formula << ", exact " << ideal);
    EXPECT_LE(std::abs(played[i] - static_cast<int>(formula)), 1);
    // Whole-number periods and steps: the highest notes part from the exact pitch most, by
    // the period's rounding (81 for C-6 at 44100 Hz, a quarter of a percent).
    EXPECT_LE(std::abs(played[i] - ideal), std::max(1.0, ideal * 0.0025));
  }
}

TEST(CardPitch, ModNotesAtEveryFinetuneWithinOneFrequencyStep) {
  std::vector<Note> notes;
  const char* names[] = {"C-4", "A-3", "F#5", "D#6", "B-3", "G-4", "C#5", "E-6"};
  for (int ft = -8; ft < 8; ++ft)
    notes.push_back({.index = Semitone(names[(ft + 8) % 8]), .finetune = ft});
  std::vector<int> sounding;
  std::vector<uint32_t> rates;
  for (const Note& n : notes) {
    sounding.push_back(n.index);
    rates.push_back(FinetuneRate((n.finetune + 8) * 16));
  }
  // A MOD starts at speed 6; the first row sets kSpeed.
  ExpectPitches(Played(ModFile(notes), "SONG.MOD", notes.size(), 6), notes, sounding, rates);
}

TEST(CardPitch, S3mNotesAtSeveralC2SpeedsWithinOneFrequencyStep) {
  const std::vector<Note> notes = {
      {.index = 48, .c2Speed = 8363},  {.index = 57, .c2Speed = 8363},
      {.index = 35, .c2Speed = 8363},  {.index = 66, .c2Speed = 8363},
      {.index = 48, .c2Speed = 16726}, {.index = 39, .c2Speed = 22050},
      {.index = 55, .c2Speed = 4000},  {.index = 37, .c2Speed = 11025},
      {.index = 70, .c2Speed = 9000},  {.index = 28, .c2Speed = 8000},
      {.index = 72, .c2Speed = 44100}, {.index = 24, .c2Speed = 33000},
  };
  std::vector<int> sounding;
  std::vector<uint32_t> rates;
  for (const Note& n : notes) {
    sounding.push_back(n.index);
    rates.push_back(n.c2Speed);
  }
  ExpectPitches(Played(S3mFile(notes), "SONG.S3M", notes.size()), notes, sounding, rates);
}

TEST(CardPitch, XmNotesAtFinetunesAndRelativeNotesWithinOneFrequencyStep) {
  const std::vector<Note> notes = {
      {.index = 48},
      {.index = 48, .finetune = -128},
      {.index = 48, .finetune = 127},
      {.index = 57, .finetune = 16},
      {.index = 40, .finetune = -64, .relativeNote = 12},
      {.index = 60, .finetune = 100, .relativeNote = -13},
      {.index = 30, .finetune = -1, .relativeNote = 5},
      {.index = 70, .finetune = 40, .relativeNote = -24},
  };
  std::vector<int> sounding;
  std::vector<uint32_t> rates;
  for (const Note& n : notes) {
    sounding.push_back(n.index + n.relativeNote);
    rates.push_back(FinetuneRate(n.finetune + 128));
  }
  for (const bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear frequencies" : "Amiga frequencies");
    ExpectPitches(Played(XmFile(notes, linear), "SONG.XM", notes.size()), notes, sounding, rates);
  }
}

// The host's clock for MOD periods scales every MOD note by that clock over the PC's, within
// a step, and leaves the other formats as they were.
TEST(CardPitch, TheModClockTunesModNotesAndOnlyThem) {
  std::vector<Note> notes;
  for (const char* name : {"C-4", "A-3", "F#5", "D#6", "B-3"}) notes.push_back({Semitone(name)});
  const std::vector<uint8_t> mod = ModFile(notes);
  const std::vector<int> pc = Played(mod, "SONG.MOD", notes.size(), 6);
  const struct {
    uint8_t clock;
    double hertz;
  } clocks[] = {{core::kModClockPal, 14187578.4}, {core::kModClockNtsc, 14318181.0}};
  for (const auto& c : clocks) {
    const std::vector<int> played = Played(mod, "SONG.MOD", notes.size(), 6, c.clock);
    ASSERT_EQ(played.size(), pc.size());
    for (size_t i = 0; i < pc.size(); ++i)
      EXPECT_LE(std::abs(played[i] - pc[i] * c.hertz / 14317456.0), 1.0) << c.clock << " " << i;
  }
  EXPECT_LT(Played(mod, "SONG.MOD", 1, 6, core::kModClockPal)[0], pc[0]);
  const std::vector<uint8_t> xm = XmFile(notes, false);
  EXPECT_EQ(Played(xm, "SONG.XM", notes.size(), kSpeed, core::kModClockPal),
            Played(xm, "SONG.XM", notes.size()));
}

}  // namespace
}  // namespace player
