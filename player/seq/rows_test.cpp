#include "player/seq/rows.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "player/control/playback.h"
#include "player/fx/effect_code.h"
#include "tests/support/song_fixture.h"

namespace player::seq {
namespace {

using test::XmEvent;
using test::XmModule;
using test::XmNote;
using test::XmPattern;
using test::XmVolume;
using OrderRow = std::pair<int, int>;

constexpr uint8_t kBreak = 0xD, kJump = 0xB;

// A song of `channels` channels whose tunes are given by the caller; instrument 1 has one
// silent looped sample.
XmModule Song(std::vector<XmPattern> patterns, std::vector<uint8_t> orders, uint16_t channels = 2) {
  XmModule m;
  m.channels = channels;
  m.speed = 1;
  m.patterns = std::move(patterns);
  m.orders = std::move(orders);
  test::XmInstrument in;
  in.samples = {test::XmSample{
      .data = std::vector<int16_t>(64, 0), .loopLength = 64, .loopType = 1, .volume = 40}};
  m.instruments = {in};
  return m;
}

struct Player1 {
  explicit Player1(const XmModule& m) {
    EXPECT_EQ(f.Load(m), core::PlayerError::kLoaded);
    // The interval timer: its handler has no status to check, so it can be run directly.
    control::StartPlayback(f.p(), 255, 36, 0);
  }
  // Order index and row of each of the next n row ticks.
  std::vector<OrderRow> Rows(size_t n) {
    std::vector<OrderRow> rows;
    Player& p = f.p();
    while (rows.size() < n) {
      p.sequencerInterrupt.Run();
      if (p.seq.subTickCounter == 0 && p.channels[0].rowTick == 0)
        rows.emplace_back(p.seq.decodeOrder, p.seq.currentRow);
    }
    return rows;
  }
  // Runs to the end of the next row tick.
  void NextRow() { Rows(1); }
  core::ChannelState& ch(int c) { return f.p().channels[c]; }
  test::SongFixture f;
};

std::vector<OrderRow> Span(int order, int first, int last) {
  std::vector<OrderRow> v;
  for (int r = first; r <= last; ++r) v.emplace_back(order, r);
  return v;
}
std::vector<OrderRow> operator+(std::vector<OrderRow> a, const std::vector<OrderRow>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RowTimeline, OrdersInTurnThenTheRestartPositionWithTheLoopCount) {
  XmModule m = Song({XmPattern{.rows = 64, .events = {XmEvent{.note = 49}}},
                     XmPattern{.rows = 3, .events = {XmEvent{.note = 50}}}},
                    {0, 1, 0});
  m.restartPosition = 1;
  Player1 s(m);
  EXPECT_EQ(s.Rows(64 + 3 + 64 + 3 + 1),
            Span(0, 0, 63) + Span(1, 0, 2) + Span(2, 0, 63) + Span(1, 0, 2) + Span(2, 0, 0));
  EXPECT_EQ(s.f.p().seq.songLoopCount, 1);
}

TEST(RowTimeline, RestartPositionOutsideTheSongStartsFromTheFirstOrder) {
  XmModule m = Song({XmPattern{.rows = 2, .events = {XmEvent{.note = 49}}}}, {0, 0});
  m.restartPosition = 7;
  Player1 s(m);
  EXPECT_EQ(s.Rows(6), Span(0, 0, 1) + Span(1, 0, 1) + Span(0, 0, 1));
  EXPECT_EQ(s.f.p().seq.songLoopCount, 1);
}

TEST(RowTimeline, EmptyPatternsAnd256RowPatternsPlayEveryRow) {
  Player1 s(Song(
      {XmPattern{.rows = 5}, XmPattern{.rows = 256, .events = {XmEvent{.row = 255, .note = 49}}}},
      {0, 1, 0}));
  const auto rows = s.Rows(5 + 256 + 2);
  EXPECT_EQ(rows, Span(0, 0, 4) + Span(1, 0, 255) + Span(2, 0, 1));
}

TEST(RowTimeline, BreakBeyondAShorterPatternPlaysAnEmptyRowThenMovesOn) {
  Player1 s(
      Song({XmPattern{.rows = 4, .events = {XmEvent{.row = 1, .type = kBreak, .param = 0x40}}},
            XmPattern{.rows = 8, .events = {XmEvent{.row = 7, .note = 49, .instrument = 1}}},
            XmPattern{.rows = 2}},
           {0, 1, 2}));
  const std::vector<OrderRow> after = {{1, 40}, {2, 0}};
  EXPECT_EQ(s.Rows(4), Span(0, 0, 1) + after);
  EXPECT_EQ(s.ch(0).noteTriggered, 0);  // row 40 of an 8-row pattern held nothing
}

TEST(RowTimeline, PositionJumpBackwardsCountsALoop) {
  Player1 s(Song({XmPattern{.rows = 3, .events = {XmEvent{.row = 1, .type = kJump, .param = 0}}},
                  XmPattern{.rows = 2}},
                 {1, 0}));
  EXPECT_EQ(s.Rows(6), Span(0, 0, 1) + Span(1, 0, 1) + Span(0, 0, 1));
  EXPECT_EQ(s.f.p().seq.songLoopCount, 1);
}

TEST(TakeRow, NoteInstrumentAndVolumeColumn) {
  Player1 s(
      Song({XmPattern{
               .rows = 4,
               .events = {XmEvent{.row = 0, .note = 49, .instrument = 1, .volume = XmVolume(0x20)},
                          XmEvent{.row = 1, .channel = 1, .note = 49, .instrument = 1},
                          XmEvent{.row = 2, .channel = 1, .note = 97},
                          XmEvent{.row = 3, .channel = 1, .note = 51}}}},
           {0}));
  s.NextRow();
  EXPECT_EQ(s.ch(0).volume, 32);  // the volume column, not the sample's 40
  EXPECT_EQ(s.ch(0).voiceAction, core::VoiceAction::kRestart);
  EXPECT_EQ(s.ch(0).period, 1712u);  // C-4, linear mode, sample at 8363 Hz
  EXPECT_EQ(s.ch(0).frequencyControl, 194);
  EXPECT_EQ(s.ch(0).noteOnIndicator, 1);
  s.NextRow();
  EXPECT_EQ(s.ch(1).volume, 40);
  s.NextRow();
  EXPECT_EQ(s.ch(1).keyReleased, 1);
  s.NextRow();  // a note without instrument keeps the key released
  EXPECT_EQ(s.ch(1).keyReleased, 1);
  EXPECT_EQ(s.ch(1).noteTriggered, 1);
}

TEST(TakeRow, AnInstrumentClearsAKeyOffUnlessItComesWithOne) {
  Player1 s(Song({XmPattern{.rows = 3,
                            .events = {XmEvent{.row = 0, .note = 97},
                                       XmEvent{.row = 1, .note = 97, .instrument = 1},
                                       XmEvent{.row = 2, .note = 49, .instrument = 1}}}},
                 {0}));
  s.NextRow();
  EXPECT_EQ(s.ch(0).keyReleased, 1);
  s.ch(0).volEnv.tick = 9;
  s.NextRow();  // key-off with an instrument: envelopes reset, key stays released
  EXPECT_EQ(s.ch(0).keyReleased, 1);
  EXPECT_EQ(s.ch(0).fadeoutVolume, 0x8000);
  s.NextRow();
  EXPECT_EQ(s.ch(0).keyReleased, 0);
}

TEST(TakeRow, XmToneportaWithAnInstrumentKeepsThePlayingSample) {
  XmModule m = Song(
      {XmPattern{
          .rows = 2,
          .events = {XmEvent{.row = 0, .note = 49, .instrument = 1},
                     XmEvent{.row = 1, .note = 61, .instrument = 2, .type = 0x3, .param = 0x10}}}},
      {0});
  test::XmInstrument other;
  other.samples = {test::XmSample{.data = std::vector<int16_t>(32, 0), .volume = 10}};
  m.instruments.push_back(other);
  Player1 s(m);
  s.NextRow();
  const uint32_t start = s.ch(0).startAddress;
  s.ch(0).volume = 5;
  s.NextRow();
  EXPECT_EQ(s.ch(0).startAddress, start);
  EXPECT_EQ(s.ch(0).volume, 40);  // the playing sample's default volume
  EXPECT_EQ(s.ch(0).voiceAction, core::VoiceAction::kNone);
  EXPECT_EQ(s.ch(0).tonePortaActive, 1);
}

TEST(TakeRow, NoteDelayDoesNotSetTheVolumeAtTheRowTick) {
  Player1 s(Song(
      {XmPattern{
          .rows = 1,
          .events = {XmEvent{
              .note = 49, .instrument = 1, .volume = XmVolume(0x30), .type = 0xE, .param = 0xD2}}}},
      {0}));
  s.NextRow();
  EXPECT_EQ(s.ch(0).effect, fx::Code(fx::EffectCode::kNoteDelay));
  EXPECT_NE(s.ch(0).volume, 0x30);
  EXPECT_EQ(s.ch(0).noteTriggered, 0);
}

TEST(TakeRow, UnknownInstrumentSilencesTheChannel) {
  Player1 s(Song({XmPattern{.rows = 2,
                            .events = {XmEvent{.row = 0, .note = 49, .instrument = 1},
                                       XmEvent{.row = 1, .note = 49, .instrument = 9}}}},
                 {0}));
  s.NextRow();
  EXPECT_EQ(s.ch(0).volume, 40);
  s.NextRow();
  EXPECT_EQ(s.ch(0).instrument, 0);
  EXPECT_EQ(s.ch(0).volume, 0);
  EXPECT_EQ(s.ch(0).startAddress, 0u);
}

TEST(TakeRow, CFourFrequencyControlBySongChannelCount) {
  for (uint16_t channels : {14, 32}) {
    Player1 s(Song({XmPattern{.rows = 1,
                              .events = {XmEvent{.note = 49, .instrument = 1},
                                         XmEvent{.channel = static_cast<uint8_t>(channels - 1),
                                                 .note = 49,
                                                 .instrument = 1}}}},
                   {0}, channels));
    s.NextRow();
    EXPECT_EQ(s.f.p().song.channelsUsed, channels);
    EXPECT_EQ(s.ch(0).frequencyControl, channels == 14 ? 194 : 443) << channels;
  }
}

}  // namespace
}  // namespace player::seq

namespace player::seq {
namespace {

// A tone portamento without a note after a note start slides nowhere: the target the note
// start leaves is the note's own pitch, in linear mode a pitch value, not a period.
TEST(TakeRow, ToneportaWithoutANoteStaysOnTheNoteJustStarted) {
  for (const bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "period");
    XmModule m = Song({XmPattern{.rows = 2,
                                 .events = {XmEvent{.row = 0, .note = 49, .instrument = 1},
                                            XmEvent{.row = 1, .type = 0x3, .param = 0x10}}}},
                      {0});
    m.linearFrequencies = linear;
    m.speed = 4;
    Player1 s(m);
    s.NextRow();
    const uint16_t started = s.ch(0).frequencyControl;
    s.NextRow();
    Player& p = s.f.p();
    for (int ticks = 0; ticks < 3;) {  // the row's later ticks, where the slide would act
      p.sequencerInterrupt.Run();
      if (p.seq.subTickCounter == 0) ++ticks;
    }
    EXPECT_EQ(s.ch(0).frequencyControl, started);
  }
}

}  // namespace
}  // namespace player::seq
