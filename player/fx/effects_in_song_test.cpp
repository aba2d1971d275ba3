// Effects and envelopes as the sequencer runs them: small songs, traced tick by tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player/core/pitch.h"
#include "player/fx/effect_code.h"
#include "player/fx/waveforms.h"
#include "tests/support/song_in_memory.h"

namespace player::fx {
namespace {

using test::Cell;
using test::Pattern;
using test::Row;
using test::SongLayout;
using test::SongPlayer;

constexpr uint8_t C4 = 0x40, D4 = 0x42;

// What one channel holds after a tick.
struct TickState {
  uint16_t order, row;
  uint8_t rowTick;
  uint16_t volume;
  uint32_t period;
  uint16_t frequency;  // the value the start stage sends
  uint8_t pan, outputPan, voiceAction, volEnvValue;
};

uint16_t SentFrequency(const core::ChannelState& c) {
  if (c.vibratoActive != core::VibratoSource::kNone) return c.vibratoFrequencyControl;
  if (c.arpeggioActive) return c.arpeggioFrequencyControl[c.arpeggioStep];
  return c.frequencyControl;
}

TickState Snapshot(const SongPlayer& s, uint8_t channel) {
  const core::ChannelState& c = s.player.channels[channel];
  return {s.player.seq.decodeOrder,
          s.player.seq.currentRow,
          c.rowTick,
          c.volume,
          c.period,
          SentFrequency(c),
          c.pan,
          c.outputPan,
          static_cast<uint8_t>(c.voiceAction),
          c.volEnv.value};
}

// The next `ticks` ticks; a song not yet started begins with its first row tick (the silent
// ticks before it are skipped).
std::vector<TickState> Trace(SongPlayer& s, int ticks, uint8_t channel = 0) {
  std::vector<TickState> out;
  const auto notStarted = [&s] {
    return s.player.seq.orderCounter == 1 && s.player.seq.rowCounter == 0;
  };
  if (notStarted()) {
    while (notStarted())
      if (!s.Tick()) return out;
    out.push_back(Snapshot(s, channel));
  }
  while (static_cast<int>(out.size()) < ticks && s.Tick()) out.push_back(Snapshot(s, channel));
  return out;
}

template <typename F>
auto Column(const std::vector<TickState>& t, F f) {
  std::vector<decltype(f(t[0]))> v;
  for (const TickState& s : t) v.push_back(f(s));
  return v;
}
std::vector<uint16_t> Volumes(const std::vector<TickState>& t) {
  return Column(t, [](const TickState& s) { return s.volume; });
}
std::vector<uint32_t> Periods(const std::vector<TickState>& t) {
  return Column(t, [](const TickState& s) { return s.period; });
}
std::vector<uint16_t> Frequencies(const std::vector<TickState>& t) {
  return Column(t, [](const TickState& s) { return s.frequency; });
}
std::vector<uint8_t> Actions(const std::vector<TickState>& t) {
  return Column(t, [](const TickState& s) { return s.voiceAction; });
}
// The (order, row) of every row tick.
std::vector<std::pair<int, int>> RowsPlayed(const std::vector<TickState>& t) {
  std::vector<std::pair<int, int>> v;
  for (const TickState& s : t)
    if (s.rowTick == 0) v.emplace_back(s.order, s.row);
  return v;
}

Cell Note(uint8_t note, EffectCode effect = EffectCode::kNone, uint8_t param = 0,
          uint8_t volume = 0xFF, uint8_t channel = 0) {
  return {channel, note, 0, Code(effect), param, volume};
}
Cell Fx(EffectCode effect, uint8_t param, uint8_t channel = 0, uint8_t volume = 0xFF) {
  return {channel, 0xFF, 0xFF, Code(effect), param, volume};
}

// A pattern of `rows` rows, with the given rows filled in.
Pattern Rows(int rows, std::vector<std::pair<int, Row>> filled) {
  Pattern p(static_cast<size_t>(rows));
  for (auto& [i, r] : filled) p[static_cast<size_t>(i)] = r;
  return p;
}

SongLayout OneSample(std::vector<Pattern> patterns, uint8_t speed = 6) {
  SongLayout layout;
  layout.speed = speed;
  layout.patterns = std::move(patterns);
  layout.instruments.push_back({});
  return layout;
}

uint16_t Fc(uint8_t semitone, uint8_t octave) {
  return static_cast<uint16_t>(332528 / core::NotePeriod(0x1000, semitone, 0, octave));
}

TEST(EffectsInSong, ArpeggioStepsThroughItsNotesAndStopsAtB9) {
  SongPlayer s(OneSample({Rows(4, {{0, {Note(C4, EffectCode::kArpeggio, 0x37)}},
                                   {1, {Note(0x9A, EffectCode::kArpeggio, 0x15)}}})}));
  const auto t = Trace(s, 12);
  EXPECT_EQ(Frequencies(t), (std::vector<uint16_t>{Fc(0, 4), Fc(3, 4), Fc(7, 4), Fc(0, 4), Fc(3, 4),
                                                   Fc(7, 4), Fc(10, 9), Fc(11, 9), Fc(11, 9),
                                                   Fc(10, 9), Fc(11, 9), Fc(11, 9)}));
}

TEST(EffectsInSong, ArpeggioWithoutParameterOnAFreshChannelSendsFrequencyZero) {
  SongPlayer s(OneSample({Rows(2, {{0, {Note(C4, EffectCode::kArpeggio, 0)}}})}));
  EXPECT_EQ(Frequencies(Trace(s, 6)), std::vector<uint16_t>(6, 0));
}

TEST(EffectsInSong, JumpOutOfALongPatternFollowsTheRow) {
  SongPlayer s(OneSample({Rows(128, {{10, {Fx(EffectCode::kPositionJump, 1)}}}), Rows(4, {})}, 1));
  const auto rows = RowsPlayed(Trace(s, 13));
  EXPECT_EQ(rows[10], (std::pair<int, int>{0, 10}));
  EXPECT_EQ(rows[11], (std::pair<int, int>{1, 0}));
  EXPECT_EQ(s.player.seq.songLoopCount, 0);
}

TEST(EffectsInSong, TonePortamentoLandsOnItsTarget) {
  SongPlayer s(OneSample({Rows(4, {{0, {Note(C4)}},
                                   {1, {Note(D4, EffectCode::kTonePorta, 0x10)}},
                                   {2, {Fx(EffectCode::kTonePorta, 0)}}})}));
  const auto t = Trace(s, 18);
  const std::vector<uint32_t> p = Periods(t);
  const uint32_t d4 = core::NotePeriod(0x1000, 2, 0, 4);  // 1525
  EXPECT_EQ(std::vector<uint32_t>(p.begin() + 6, p.begin() + 12),
            (std::vector<uint32_t>{1712, 1648, 1584, d4, d4, d4}));
  EXPECT_EQ(p[17], d4);
  EXPECT_EQ(Actions(t)[6], 0);  // the note does not start again
  EXPECT_EQ(t[11].frequency, 332528 / d4);
}

TEST(EffectsInSong, LinearTonePortamentoLandsOnTheTargetNote) {
  SongLayout layout =
      OneSample({Rows(4, {{0, {Note(C4)}}, {1, {Note(D4, EffectCode::kTonePorta, 0x10)}}})});
  layout.linear = 1;
  SongPlayer s(layout);
  Trace(s, 6);
  std::vector<int> pitch;
  for (int i = 0; i < 6; ++i) {
    Trace(s, 1);
    const core::ChannelState& c = s.player.channels[0];
    pitch.push_back((c.realOctave * 12 + c.realSemitone) * 64 + c.fineStep);
  }
  EXPECT_EQ(pitch, (std::vector<int>{3072, 3136, 3200, 3200, 3200, 3200}));
  EXPECT_EQ(s.player.channels[0].frequencyControl, 332528 / core::NotePeriod(0x1000, 2, 0, 4));
}

TEST(EffectsInSong, GlissandoSendsWholeSemitones) {
  SongPlayer s(OneSample({Rows(4, {{0, {Note(C4, EffectCode::kGlissando, 1)}},
                                   {1, {Note(D4, EffectCode::kTonePorta, 0x08)}}})},
                         8));
  const auto t = Trace(s, 16);
  const uint16_t c = Fc(0, 4), cSharp = Fc(1, 4), d = Fc(2, 4);
  for (int i = 8; i < 16; ++i) {
    EXPECT_TRUE(t[i].frequency == c || t[i].frequency == cSharp || t[i].frequency == d)
        << i << " " << t[i].frequency;
  }
  EXPECT_EQ(t[9].period, 1712u - 32);  // the period itself slides smoothly
  EXPECT_EQ(t[15].frequency, d);
  EXPECT_TRUE(std::any_of(t.begin() + 8, t.end(),
                          [&](const TickState& x) { return x.frequency == cSharp; }));
}

TEST(EffectsInSong, VibratoRunsAcrossRowsAndThePlainPitchReturns) {
  SongPlayer s(OneSample({Rows(
      4, {{0, {Note(C4, EffectCode::kVibrato, 0x4F)}}, {1, {Fx(EffectCode::kVibrato, 0)}}})}));
  const auto t = Trace(s, 13);
  std::vector<uint16_t> expected{194};  // the row tick: no step yet
  for (int i = 1; i < 12; ++i) {
    if (i == 6) {
      expected.push_back(194);  // the row tick: the unmodulated pitch
      continue;
    }
    const int pos = 16 * (i < 6 ? i : i - 1);
    expected.push_back(
        static_cast<uint16_t>(332528 / (1712 + ((kWaveforms.sine[pos & 255] * 15) >> 5))));
  }
  std::vector<uint16_t> got = Frequencies(t);
  got.pop_back();
  EXPECT_EQ(got, expected);
  for (uint32_t p : Periods(t)) EXPECT_EQ(p, 1712u);
  // The first row without vibrato writes the plain pitch again.
  s.FinishTick();
  EXPECT_EQ(s.player.channels[0].writtenFrequencyControl, 194);
}

TEST(EffectsInSong, OneParameterMemoryAcrossEffects) {
  SongPlayer s(OneSample({Rows(4, {{0, {Note(C4, EffectCode::kPortaUp, 0x02)}},
                                   {1, {Fx(EffectCode::kVolSlide, 0)}},
                                   {2, {Fx(EffectCode::kTonePortaVolSlide, 0)}}})}));
  const auto t = Trace(s, 18);
  EXPECT_EQ(t[5].period, 1712u - 5 * 8);
  const std::vector<uint16_t> v = Volumes(t);
  EXPECT_EQ(std::vector<uint16_t>(v.begin() + 6, v.begin() + 18),
            (std::vector<uint16_t>{64, 62, 60, 58, 56, 54, 54, 52, 50, 48, 46, 44}));
}

TEST(EffectsInSong, FastSlidesActOnTheRowTick) {
  SongLayout layout = OneSample({Rows(2, {{0, {Note(C4, EffectCode::kVolSlide, 0x02)}}})});
  layout.fastVolumeSlides = 1;
  SongPlayer s(layout);
  EXPECT_EQ(Volumes(Trace(s, 6)), (std::vector<uint16_t>{62, 60, 58, 56, 54, 52}));
}

TEST(EffectsInSong, TremorPhasesCarryAcrossRows) {
  SongPlayer s(OneSample({Rows(
      3, {{0, {Note(C4, EffectCode::kTremor, 0x23, 40)}}, {1, {Fx(EffectCode::kTremor, 0)}}})}));
  EXPECT_EQ(Volumes(Trace(s, 13)),
            (std::vector<uint16_t>{40, 40, 40, 0, 0, 0, 0, 40, 40, 0, 0, 0, 0}));
}

TEST(EffectsInSong, RetriggerRestartsAndChangesTheVolume) {
  SongPlayer s(OneSample({Rows(3, {{0, {Note(C4, EffectCode::kRetrigger, 0x93, 20)}},
                                   {1, {Fx(EffectCode::kRetrigger, 0xA2)}}})}));
  const auto t = Trace(s, 12);
  // The continued retrigger counts through the next row tick: interval 2 from there on.
  EXPECT_EQ(Actions(t), (std::vector<uint8_t>{2, 0, 0, 2, 0, 0, 2, 0, 2, 0, 2, 0}));
  EXPECT_EQ(Volumes(t), (std::vector<uint16_t>{20, 20, 20, 21, 21, 21, 23, 23, 25, 25, 27, 27}));
}

// The old note plays at 0x20 and the delayed one's instrument would give 64: until the delay
// ends the old note keeps its own volume, then the new one starts at the column's.
TEST(EffectsInSong, NoteDelayStartsWithTheColumnVolume) {
  SongPlayer s(OneSample({Rows(3, {{0, {Note(C4, EffectCode::kNone, 0, 0x20)}},
                                   {1, {Note(D4, EffectCode::kNoteDelay, 3, 0x30)}}})}));
  const auto t = Trace(s, 12);
  const std::vector<uint16_t> v = Volumes(t);
  const std::vector<uint8_t> a = Actions(t);
  EXPECT_EQ(std::vector<uint16_t>(v.begin(), v.begin() + 6),
            (std::vector<uint16_t>{0x20, 0x20, 0x20, 0x20, 0x20, 0x20}));
  EXPECT_EQ(std::vector<uint16_t>(v.begin() + 6, v.end()),
            (std::vector<uint16_t>{0x20, 0x20, 0x20, 0x30, 0x30, 0x30}));
  EXPECT_EQ(std::vector<uint8_t>(a.begin() + 6, a.end()), (std::vector<uint8_t>{0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(t[8].period, 1712u);
  EXPECT_EQ(t[9].period, core::NotePeriod(0x1000, 2, 0, 4));
}

TEST(EffectsInSong, PositionJumpAndBreakCombineInEitherChannelOrder) {
  for (bool jumpFirst : {true, false}) {
    const Cell jump = Fx(EffectCode::kPositionJump, 2, jumpFirst ? 0 : 1);
    const Cell brk = Fx(EffectCode::kPatternBreak, 16, jumpFirst ? 1 : 0);
    SongLayout layout = OneSample({Rows(20, {{1, {jump, brk}}}), Rows(20, {}), Rows(20, {})}, 1);
    SongPlayer s(layout);
    const auto rows = RowsPlayed(Trace(s, 4));
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {2, 16}, {2, 17}}))
        << jumpFirst;
    EXPECT_EQ(s.player.seq.songLoopCount, 0);
  }
}

TEST(EffectsInSong, PatternLoopPlaysItsRowsThreeTimes) {
  SongPlayer s(OneSample(
      {Rows(12, {{4, {Fx(EffectCode::kPatternLoop, 0)}}, {8, {Fx(EffectCode::kPatternLoop, 2)}}})},
      1));
  std::vector<std::pair<int, int>> expected;
  for (int r = 0; r < 4; ++r) expected.emplace_back(0, r);
  for (int k = 0; k < 3; ++k)
    for (int r = 4; r <= 8; ++r) expected.emplace_back(0, r);
  expected.emplace_back(0, 9);
  EXPECT_EQ(RowsPlayed(Trace(s, static_cast<int>(expected.size()))), expected);
}

TEST(EffectsInSong, PatternDelayRepeatsTheRowAndItsFineSlide) {
  SongPlayer s(OneSample(
      {Rows(4, {{0, {Note(C4, EffectCode::kNone, 0, 10)}},
                {1, {Fx(EffectCode::kFineVolUp, 2), Fx(EffectCode::kPatternDelay, 2, 1)}}})},
      3));
  const auto t = Trace(s, 15);
  EXPECT_EQ(RowsPlayed(t),
            (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 2}}));
  EXPECT_EQ(Volumes(t),
            (std::vector<uint16_t>{10, 10, 10, 12, 12, 12, 14, 14, 14, 16, 16, 16, 16, 16, 16}));
  EXPECT_EQ(Actions(t), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(EffectsInSong, SpeedZeroFreezesTheSong) {
  SongPlayer s(OneSample({Rows(
      4, {{1, {Fx(EffectCode::kSetSpeed, 0), Note(C4, EffectCode::kVolSlide, 0x01, 0xFF, 1)}}})}));
  const auto t = Trace(s, 40, 1);
  EXPECT_EQ(RowsPlayed(t), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
  EXPECT_EQ(s.player.seq.songLoopCount, 0xFF);
  EXPECT_EQ(t.back().volume, 64 - 33);  // the row's slide keeps running
}

TEST(EffectsInSong, TempoChanges) {
  SongPlayer s(OneSample(
      {Rows(3, {{0, {Fx(EffectCode::kSetTempo, 0x20)}}, {1, {Fx(EffectCode::kSetTempo, 0x21)}}})}));
  const uint32_t step125 = s.player.tickClock.step;
  Trace(s, 1);
  EXPECT_EQ(s.player.tickClock.step, step125);
  EXPECT_EQ(s.player.seq.tempo, 125);
  Trace(s, 7);
  EXPECT_EQ(s.player.seq.tempo, 0x21);
  EXPECT_EQ(s.player.tickClock.step, static_cast<uint32_t>((uint64_t{13} << 32) / 1250));
}

test::InstrumentLayout XmInstrument() {
  test::InstrumentLayout i;
  i.instrumentData = true;
  return i;
}

TEST(EnvelopesInSong, VolumeEnvelopeFromTheNotesFirstTick) {
  SongLayout layout = OneSample({Rows(3, {{0, {Note(C4)}}})}, 6);
  layout.instruments[0] = XmInstrument();
  layout.instruments[0].volumeEnvelope = {1, {{0, 64}, {10, 0}}};
  SongPlayer s(layout);
  const auto t = Trace(s, 12);
  EXPECT_EQ(Column(t, [](const TickState& x) { return int{x.volEnvValue}; }),
            (std::vector<int>{58, 52, 45, 39, 32, 26, 20, 13, 7, 0, 0, 0}));
  EXPECT_EQ(s.player.channels[0].outputVolume, 0);
}

TEST(EnvelopesInSong, SustainHoldsUntilKeyOffThenFadesOut) {
  SongLayout layout = OneSample({Rows(8, {{0, {Note(C4)}}, {1, {{0, 0xFE}}}})}, 8);
  layout.instruments[0] = XmInstrument();
  layout.instruments[0].volumeEnvelope = {1 | 2, {{0, 0}, {4, 64}, {8, 32}}, 1};
  layout.instruments[0].fadeoutRate = 0x800;
  SongPlayer s(layout);
  const auto t = Trace(s, 26);
  EXPECT_EQ(Column(t, [](const TickState& x) { return int{x.volEnvValue}; }),
            (std::vector<int>{16, 32, 48, 64, 64, 64, 64, 64, 56, 48, 40, 32, 32,
                              32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32}));
  // Fade-out from the key-off tick: 0x7800 there, 0 after the 16th tick, over on the 17th.
  const std::vector<uint16_t> v = Volumes(t);
  EXPECT_EQ(v[8 + 15], 64);
  EXPECT_EQ(v[8 + 16], 0);
  EXPECT_EQ(s.player.channels[0].keyReleased, 0);
}

TEST(EnvelopesInSong, KeyOffWithoutVolumeEnvelopeCutsAtOnce) {
  SongLayout layout = OneSample({Rows(3, {{0, {Note(C4)}}, {1, {{0, 0xFE}}}})}, 4);
  layout.instruments[0] = XmInstrument();
  SongPlayer s(layout);
  EXPECT_EQ(Volumes(Trace(s, 6)), (std::vector<uint16_t>{64, 64, 64, 64, 0, 0}));
}

TEST(EnvelopesInSong, LoopAndPanEnvelope) {
  SongLayout layout = OneSample({Rows(3, {{0, {Note(C4)}}})}, 6);
  layout.instruments[0] = XmInstrument();
  layout.instruments[0].volumeEnvelope = {1 | 4, {{0, 0}, {4, 64}, {8, 32}}, 0, 1, 2};
  layout.instruments[0].panEnvelope = {1, {{0, 32}, {4, 0}}};
  layout.instruments[0].samplePan = 64;
  SongPlayer s(layout);
  const auto t = Trace(s, 12);
  EXPECT_EQ(Column(t, [](const TickState& x) { return int{x.volEnvValue}; }),
            (std::vector<int>{16, 32, 48, 64, 56, 48, 40, 32, 56, 48, 40, 32}));
  // Pan 64 moved right by the envelope: 24, 16, 8, 0 give 80, 96, 112, 128.
  EXPECT_EQ(Column(t, [](const TickState& x) { return int{x.outputPan}; }),
            (std::vector<int>{80, 96, 112, 128, 128, 128, 128, 128, 128, 128, 128, 128}));
}

TEST(EnvelopesInSong, AutoVibratoFadesIn) {
  SongLayout layout = OneSample({Rows(3, {{0, {Note(C4)}}})}, 8);
  layout.instruments[0] = XmInstrument();
  layout.instruments[0].autoVibratoDepth = 8;
  layout.instruments[0].autoVibratoRate = 16;
  layout.instruments[0].autoVibratoSweep = 4;
  SongPlayer s(layout);
  const auto t = Trace(s, 6);
  std::vector<uint16_t> expected;
  for (int i = 1; i <= 6; ++i) {
    const int a = kWaveforms.sine[16 * i] * 8;
    expected.push_back(static_cast<uint16_t>(332528 / (1712 + ((i < 4 ? a * i / 4 : a) >> 8))));
  }
  EXPECT_EQ(Frequencies(t), expected);
  EXPECT_EQ(Periods(t), std::vector<uint32_t>(6, 1712));  // never kept in the period
}

}  // namespace
}  // namespace player::fx
