#include "player/load/s3m_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "player/control/entry_points.h"
#include "player/fx/effect_code.h"
#include "player/load/records.h"
#include "player/seq/rows.h"
#include "tests/support/loaded_song.h"
#include "tests/support/song_fixture.h"
#include "tests/support/sound_memory.h"

namespace player::load {
namespace {

using control::PlayerError;
using fx::Code;
using fx::EffectCode;
using test::Ev;
using test::Instrument;
using test::LeaveFree;
using test::Row;
using test::S3mCommand;
using test::S3mEvent;
using test::S3mModule;
using test::S3mPattern;
using test::S3mSample;
using test::SampleOf;

std::array<uint8_t, 32> Settings(std::vector<uint8_t> first) {
  std::array<uint8_t, 32> s{};
  s.fill(0xFF);
  std::copy(first.begin(), first.end(), s.begin());
  return s;
}

std::vector<uint8_t> Unsigned(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 53 + seed * 97) ^ (i >> 7));
  return v;
}

int8_t SoundByte(test::SongFixture& f, uint32_t address) {
  return static_cast<int8_t>(test::ReadSoundMemory(f.p(), address));
}

TEST(LoadS3m, HeaderValuesAndSongFlags) {
  struct Case {
    uint8_t tempo;
    uint16_t flags, createdWith;
    uint8_t initialTempo, fastVolumeSlides;
    uint32_t periodMin, periodMax;
  };
  const Case cases[] = {
      {125, 0x00, 0x1320, 125, 0, 4, 0x6B00}, {32, 0x00, 0x1320, 127, 0, 4, 0x6B00},
      {33, 0x00, 0x1320, 33, 0, 4, 0x6B00},   {0, 0x40, 0x1320, 127, 1, 4, 0x6B00},
      {150, 0x00, 0x1300, 150, 1, 4, 0x6B00}, {125, 0x10, 0x1320, 125, 0, 0x1C5, 0xD60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tempo);
    S3mModule m;
    m.name = "a song name of 28 characters";
    m.tempo = c.tempo;
    m.flags = c.flags;
    m.createdWith = c.createdWith;
    m.speed = 4;
    m.globalVolume = 48;
    m.patterns.resize(1);
    test::SongFixture f;
    f.p().song.restartPosition = 3;
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    const SongModel& s = f.p().song;
    EXPECT_EQ(s.format, Format::kS3m);
    EXPECT_STREQ(s.songName.data(), "a song name of 28 characters");
    EXPECT_EQ(s.initialTempo, c.initialTempo);
    EXPECT_EQ(s.initialSpeed, 4);
    EXPECT_EQ(s.initialGlobalVolume, 48);
    EXPECT_EQ(s.fastVolumeSlides, c.fastVolumeSlides);
    EXPECT_EQ(f.p().seq.periodMin, c.periodMin);
    EXPECT_EQ(f.p().seq.periodMax, c.periodMax);
    EXPECT_EQ(s.restartPosition, 0);
    EXPECT_EQ(s.linearFrequencies, 0);
    EXPECT_EQ(s.portaKeepsSample, 0);
    EXPECT_EQ(s.offsetPastEndStops, 0);
    EXPECT_EQ(s.tempoRateMode, 1);
    EXPECT_EQ(s.panningEnabled, 1);
    EXPECT_EQ(s.patternLastRow[200], 63);
  }
}

TEST(LoadS3m, ChannelSettingsMapAndPans) {
  struct Case {
    const char* what;
    std::array<uint8_t, 32> settings;
    uint8_t masterVolume;
    bool panTable;
    std::array<uint8_t, 32> pans;
    uint16_t channelCount;
    std::vector<uint8_t> channelPan;
  };
  std::array<uint8_t, 32> table{};
  table[0] = 0x2C;
  table[1] = 0x1F;  // without bit 5: the setting's pan stays
  table[3] = 0x20;  // by file channel, not through the map
  const Case cases[] = {
      {"stereo", Settings({0, 1, 0xFF, 8, 9}), 0xB0, false, {}, 4, {0, 0, 2, 2}},
      {"mono", Settings({0, 1, 0xFF, 8, 9}), 0x30, false, {}, 4, {1, 1, 1, 1}},
      {"AdLib channels", Settings({0x10, 8, 0x1A, 0x80, 3}), 0xB0, false, {}, 2, {2, 0}},
      {"pan table", Settings({0, 1, 0xFF, 8, 9}), 0xB0, true, table, 4, {0x2C, 0, 2, 0x20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S3mModule m;
    m.channelSettings = c.settings;
    m.masterVolume = c.masterVolume;
    m.panTable = c.panTable;
    m.pans = c.pans;
    m.patterns = {S3mPattern{{S3mEvent{.row = 0, .channel = 0, .note = 0x40},
                              S3mEvent{.row = 1, .channel = 2, .note = 0x41},
                              S3mEvent{.row = 2, .channel = 3, .note = 0x42},
                              S3mEvent{.row = 3, .channel = 4, .note = 0x43}}}};
    test::SongFixture f;
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    const SongModel& s = f.p().song;
    EXPECT_EQ(s.channelCount, c.channelCount);
    for (size_t k = 0; k < c.channelPan.size(); ++k)
      EXPECT_EQ(s.channelPan[k], c.channelPan[k]) << k;
    if (c.channelCount == 4) {
      // File channels 0, 1, 3, 4 play as 0 to 3; file channel 2 is dropped.
      EXPECT_EQ(Row(f, 0, 0, 0).note, 0x40);
      EXPECT_EQ(Row(f, 0, 1, 1), PatternEvent{});
      EXPECT_EQ(Row(f, 0, 1, 2), PatternEvent{});
      EXPECT_EQ(Row(f, 0, 2, 2).note, 0x42);
      EXPECT_EQ(Row(f, 0, 3, 3).note, 0x43);
    }
  }
}

TEST(LoadS3m, OrdersWithoutMarkers) {
  struct Case {
    std::vector<uint8_t> stored;
    std::vector<uint8_t> orders;
    uint16_t patternsUsed;
  };
  const Case cases[] = {
      {{0, 1, 0xFE, 2, 0xFF, 3}, {0, 1, 2}, 3},
      {{0xFE, 4, 0xFE}, {4}, 5},
      {{0xFF, 1}, {}, 0},
      {{2, 0, 2, 1}, {2, 0, 2, 1}, 3},
  };
  for (const Case& c : cases) {
    S3mModule m;
    m.orders = c.stored;
    m.patterns.resize(5);
    test::SongFixture f;
    f.p().song.orders.fill(7);
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    const SongModel& s = f.p().song;
    EXPECT_EQ(s.songLength, c.orders.size());
    for (size_t i = 0; i < c.orders.size(); ++i) EXPECT_EQ(s.orders[i], c.orders[i]) << i;
    EXPECT_EQ(s.orders[c.orders.size()], 0);
    EXPECT_EQ(s.patternsUsed, c.patternsUsed);
    EXPECT_EQ(s.patternCount, 5);
  }
}

// A jump names a position of the file's order list, markers included; it lands on the same
// order in the list without markers.
TEST(LoadS3m, JumpsNamePositionsOfTheStoredOrderList) {
  struct Case {
    uint8_t stored, kept;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 3}, {7, 4}, {200, 4}};
  S3mModule m;
  m.orders = {0, 0xFE, 1, 2, 0xFE, 0xFE, 3, 0xFF, 2};  // kept: 0, 1, 2, 3
  m.patterns.resize(4);
  for (size_t i = 0; i < std::size(cases); ++i)
    m.patterns[0].events.push_back(S3mEvent{
        .row = static_cast<uint8_t>(i), .command = S3mCommand('B'), .info = cases[i].stored});
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  ASSERT_EQ(f.p().song.songLength, 4);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(int{cases[i].stored});
    const PatternEvent e = Row(f, 0, static_cast<uint16_t>(i), 0);
    EXPECT_EQ(e.effect, Code(EffectCode::kPositionJump));
    EXPECT_EQ(e.param, cases[i].kept);
  }
}

TEST(LoadS3m, PatternsTooLongOrWithoutPlaceAreStoredAsNone) {
  const S3mEvent note{.row = 5, .channel = 1, .note = 0x30, .instrument = 2, .volume = 20};
  S3mModule m;
  m.orders = {0, 1, 2, 3, 4, 0xFF};
  m.patterns = {S3mPattern{{note}}, S3mPattern{{note}, false, 12353},  // longer than 12352
                S3mPattern{{note}, false, 12352},  // as long as may be: read whole
                S3mPattern{{note}, true},          // parapointer 0
                S3mPattern{{note}}};
  test::SongFixture f;
  f.p().song.patternTable[5] = pc::FarPtr{0x1234, 0};  // from an earlier song
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  EXPECT_FALSE(s.patternTable[0].IsNull());
  EXPECT_TRUE(s.patternTable[1].IsNull());
  EXPECT_FALSE(s.patternTable[2].IsNull());
  EXPECT_TRUE(s.patternTable[3].IsNull());
  EXPECT_FALSE(s.patternTable[4].IsNull());
  EXPECT_TRUE(s.patternTable[5].IsNull());
  const PatternEvent played = Ev(0x30, 1, 0x7F, 0, 20);
  for (uint16_t order : {0, 2, 4}) EXPECT_EQ(Row(f, order, 5, 1), played) << order;
  for (uint16_t order : {1, 3}) EXPECT_EQ(Row(f, order, 5, 1), PatternEvent{}) << order;
  // Three stored patterns: 64 row ends and one event of 6 bytes each.
  EXPECT_EQ(s.patternBytes, 3 * (64u + 4));
}

TEST(LoadS3m, EventsAndTheirEffectsThroughTheLoadTimeMemory) {
  const uint8_t D = S3mCommand('D'), S = S3mCommand('S'), E = S3mCommand('E');
  S3mModule m;
  m.orders = {0, 1, 0xFF};
  m.channelSettings = Settings({0, 0xFF, 8});
  m.patterns = {
      S3mPattern{{
          S3mEvent{.row = 0, .channel = 0, .note = 0xFE},
          S3mEvent{.row = 1, .channel = 0, .note = 0x52, .instrument = 1, .volume = 64},
          S3mEvent{.row = 2, .channel = 0, .command = D, .info = 0x3F},
          S3mEvent{.row = 3, .channel = 0, .command = D, .info = 0x00},
          S3mEvent{.row = 4, .channel = 1, .command = D, .info = 0xF2},  // not mapped
          S3mEvent{.row = 5, .channel = 0, .command = D, .info = 0x00},
          S3mEvent{.row = 6, .channel = 2, .command = S, .info = 0xB2},
          S3mEvent{.row = 7, .channel = 0, .command = 0, .info = 0x21},  // no command
          S3mEvent{.row = 8, .channel = 0, .command = E, .info = 0x00},
          S3mEvent{.row = 9, .channel = 0, .command = 27, .info = 0x05},  // beyond Z
      }},
      // The memory goes on into the next pattern.
      S3mPattern{{
          S3mEvent{.row = 0, .channel = 2, .command = S, .info = 0x00},
          S3mEvent{.row = 1, .channel = 0, .command = E, .info = 0xE3},
          S3mEvent{.row = 2, .channel = 0, .command = S3mCommand('A'), .info = 0x00},
      }},
  };
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  EXPECT_EQ(f.p().song.channelCount, 2);
  const uint8_t none = 0x7F;
  struct Case {
    uint16_t order, row;
    uint8_t channel;
    PatternEvent event;
  };
  const Case cases[] = {
      {0, 0, 0, Ev(0xFE, 0xFF, none, 0, 0xFF)},
      {0, 1, 0, Ev(0x52, 0x00, none, 0, 64)},
      {0, 2, 0, Ev(0xFF, 0xFF, Code(EffectCode::kFineVolUp), 3, 0xFF)},
      {0, 3, 0, Ev(0xFF, 0xFF, Code(EffectCode::kFineVolUp), 0, 0xFF)},
      {0, 4, 0, PatternEvent{}},
      {0, 5, 0, Ev(0xFF, 0xFF, Code(EffectCode::kFineVolUp), 0, 0xFF)},
      {0, 6, 1, Ev(0xFF, 0xFF, Code(EffectCode::kPatternLoop), 0x82, 0xFF)},
      {0, 7, 0, Ev(0xFF, 0xFF, none, 0x21, 0xFF)},
      {0, 8, 0, Ev(0xFF, 0xFF, Code(EffectCode::kPortaDown), 0, 0xFF)},  // m = 0x21
      {0, 9, 0, Ev(0xFF, 0xFF, none, 0x05, 0xFF)},
      {1, 0, 1, Ev(0xFF, 0xFF, Code(EffectCode::kPatternLoop), 0x80, 0xFF)},  // m = 0xB2
      {1, 1, 0, Ev(0xFF, 0xFF, Code(EffectCode::kExtraFinePortaDown), 3, 0xFF)},
      {1, 2, 0, Ev(0xFF, 0xFF, Code(EffectCode::kSetSpeed), 0, 0xFF)},
  };
  for (const Case& c : cases) EXPECT_EQ(Row(f, c.order, c.row, c.channel), c.event) << c.row;
}

TEST(LoadS3m, InstrumentsAndTheirSampleRecords) {
  S3mModule m;
  m.patterns.resize(1);
  m.instruments = {
      S3mSample{.name = "a looped sample, named long",
                .data = Unsigned(1000, 1),
                .loopBegin = 100,
                .loopEnd = 600,
                .volume = 50,
                .flags = 1,
                .c2Speed = 16726},
      S3mSample{.type = 2, .name = "an AdLib one"},
      S3mSample{
          .data = Unsigned(300, 2), .loopBegin = 10, .loopEnd = 400, .flags = 1, .c2Speed = 0},
      S3mSample{.data = {}},  // no bytes: one byte of sound memory, nothing sent
      S3mSample{.data = Unsigned(50, 3), .loopBegin = 60, .loopEnd = 80, .flags = 1},
  };
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  EXPECT_EQ(s.instrumentCount, 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(f.machine().memory.data() + Instrument(f, 0).base()),
               "a looped sample, named long");
  EXPECT_EQ(Instrument(f, 0).sampleCount(), 1);
  EXPECT_EQ(Instrument(f, 0).hasInstrumentData(), 0);
  EXPECT_EQ(Instrument(f, 1).sampleCount(), 0);
  EXPECT_EQ(s.instrumentTable[2].Linear() - s.instrumentTable[1].Linear(), 31u);
  EXPECT_EQ(s.instrumentBytes, 4 * (31u + 55) + 31);

  struct Case {
    uint16_t k;
    uint32_t address, length, loopStart, playEnd;
    uint8_t loopMode, volume;
    uint16_t c4Rate;
    uint32_t periodScale;
  };
  const Case cases[] = {
      {0, 0, 1000, 100, 600, 1, 50, 16726, 0x20AB000u / 16726},
      {2, 601, 300, 10, 300, 1, 64, 0, 0x20AB000u},  // loop end beyond the sample
      {3, 902, 0, 0, 0, 0, 64, 8363, 4096},
      {4, 903, 50, 60, 50, 0, 64, 8363, 4096},  // a loop beyond the sample plays without it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    const SampleRecord r = SampleOf(f, c.k);
    EXPECT_EQ(r.sampleAddress(), c.address);
    EXPECT_EQ(r.sampleLength(), c.length);
    EXPECT_EQ(r.loopStart(), c.loopStart);
    EXPECT_EQ(r.playEnd(), c.playEnd);
    EXPECT_EQ(r.loopMode(), c.loopMode);
    EXPECT_EQ(r.defaultVolume(), c.volume);
    EXPECT_EQ(r.c4Rate(), c.c4Rate);
    EXPECT_EQ(r.periodScale(), c.periodScale);
    EXPECT_EQ(r.samplePan(), 0x80);
    EXPECT_EQ(r.sampleWidth(), 0);
    EXPECT_EQ(r.relativeNote(), 0);
  }
  EXPECT_EQ(s.bankUsed[0], 903u + 51);
  EXPECT_EQ(s.moduleSize, test::BuildS3m(m).size());
}

// Unsigned data is made signed on the way up, signed data goes as it is; a 16-bit sample
// goes up as the high bytes of its words, a stereo one as its left frames, so lengths and
// loop points keep counting the same frames.
TEST(LoadS3m, SampleDataSignsWidthsAndChannels) {
  struct Case {
    const char* what;
    uint16_t fileFormat;
    uint8_t flags;
    std::vector<uint8_t> data;
    std::vector<uint8_t> stored;
  };
  const Case cases[] = {
      {"unsigned", 2, 0, {0x00, 0x80, 0xFF, 0x7F}, {0x80, 0x00, 0x7F, 0xFF}},
      {"signed", 1, 0, {0x00, 0x80, 0xFF, 0x7F}, {0x00, 0x80, 0xFF, 0x7F}},
      {"16-bit unsigned", 2, 4, {0x12, 0x00, 0x34, 0x80, 0x56, 0xFF}, {0x80, 0x00, 0x7F}},
      {"16-bit signed", 1, 4, {0x12, 0x00, 0x34, 0x80, 0x56, 0xFF}, {0x00, 0x80, 0xFF}},
      {"stereo", 2, 2, {0x10, 0x20, 0x90, 0xA0}, {0x90, 0xA0}},
      {"16-bit stereo", 1, 6, {0x01, 0x11, 0x02, 0x22, 0x03, 0x33, 0x04, 0x44}, {0x11, 0x22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S3mModule m;
    m.fileFormat = c.fileFormat;
    m.patterns.resize(1);
    m.instruments = {S3mSample{.data = c.data, .flags = c.flags}, S3mSample{.data = {0x80, 0x81}}};
    test::SongFixture f;
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    const SampleRecord r = SampleOf(f, 0);
    EXPECT_EQ(r.sampleLength(), c.stored.size());
    EXPECT_EQ(r.playEnd(), c.stored.size());
    EXPECT_EQ(r.sampleWidth(), 0);
    for (size_t i = 0; i < c.stored.size(); ++i)
      EXPECT_EQ(test::ReadSoundMemory(f.p(), r.sampleAddress() + static_cast<uint32_t>(i)),
                c.stored[i])
          << i;
    EXPECT_EQ(SampleOf(f, 1).sampleAddress(), c.stored.size() + 1);
  }
}

// 16-bit data of more than 64 KB goes through the staging buffer in pieces; each frame keeps
// its place, so the loop points stay where the file puts them.
TEST(LoadS3m, SixteenBitSamplesLongerThanTheStagingBuffer) {
  for (const uint8_t dma : {0, 1}) {
    SCOPED_TRACE(int{dma});
    const size_t frames = 40000;  // 80000 bytes
    std::vector<uint8_t> words(2 * frames);
    for (size_t i = 0; i < frames; ++i) {
      words[2 * i] = static_cast<uint8_t>(i);
      words[2 * i + 1] = static_cast<uint8_t>(i * 7 / 3);
    }
    S3mModule m;
    m.fileFormat = 1;
    m.patterns.resize(1);
    m.instruments = {S3mSample{.data = words, .loopBegin = 1000, .loopEnd = 39000, .flags = 5}};
    pc::MachineConfig config;
    config.gusDma = dma ? 3 : 0;
    test::SongFixture f(config);
    control::SetGusDma(f.p(), dma ? 3 : 0);
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    EXPECT_EQ(f.p().dmaFailed, 0);
    const SampleRecord r = SampleOf(f, 0);
    EXPECT_EQ(r.sampleLength(), frames);
    EXPECT_EQ(r.loopStart(), 1000u);
    EXPECT_EQ(r.playEnd(), 39000u);
    for (uint32_t i : {0u, 1u, 32767u, 32768u, 32769u, 38999u})
      EXPECT_EQ(test::ReadSoundMemory(f.p(), r.sampleAddress() + i), words[2 * i + 1]) << i;
  }
}

TEST(LoadS3m, InstrumentHeadersBeyond64KAreFoundAtTheirFullOffset) {
  S3mModule m;
  m.patterns.resize(1);
  m.gapBeforeInstruments = 70000;
  m.instruments = {S3mSample{.data = Unsigned(500, 4), .volume = 33},
                   S3mSample{.data = Unsigned(500, 5), .volume = 34}};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  EXPECT_EQ(SampleOf(f, 0).defaultVolume(), 33);
  EXPECT_EQ(SampleOf(f, 1).defaultVolume(), 34);
  const std::vector<uint8_t> data = Unsigned(500, 5);
  EXPECT_EQ(SoundByte(f, SampleOf(f, 1).sampleAddress() + 499),
            static_cast<int8_t>(data[499] ^ 0x80));
}

TEST(LoadS3m, TablesTheModelOrTheHeaderBufferCannotHoldAreRefused) {
  struct Case {
    const char* what;
    int instruments, patterns;
    size_t orders;
    bool panTable;
    PlayerError result;
  };
  const Case cases[] = {
      {"128 instruments", 128, -1, 2, false, PlayerError::kLoaded},
      {"129 instruments", 129, -1, 2, false, PlayerError::kUnknownFormat},
      {"257 patterns", -1, 257, 2, false, PlayerError::kUnknownFormat},
      {"257 orders", -1, -1, 257, false, PlayerError::kUnknownFormat},
      // The largest tables within those counts: 256 + 2 * (128 + 256) + 32 bytes.
      {"full tables", 128, 256, 256, true, PlayerError::kLoaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S3mModule m;
    m.patterns.resize(1);
    m.orders.assign(c.orders, 0);
    m.panTable = c.panTable;
    // Counts as written; the tables hold as many (empty) entries.
    if (c.instruments >= 0)
      m.instruments.assign(static_cast<size_t>(c.instruments), S3mSample{.type = 0});
    if (c.patterns >= 0) m.patterns.resize(static_cast<size_t>(c.patterns));
    test::SongFixture f;
    f.p().song.initialTempo = 99;
    EXPECT_EQ(f.Load(m), c.result);
    if (c.result != PlayerError::kLoaded) {
      EXPECT_EQ(f.p().song.initialTempo, 99);  // refused before anything changes
      EXPECT_EQ(f.p().song.patternBlock, 0);
    }
  }
}

TEST(LoadS3m, WithoutUploadTheRecordsAreBuiltAndSoundMemoryStays) {
  S3mModule m;
  m.patterns.resize(1);
  m.instruments = {
      S3mSample{.data = Unsigned(3000, 6)}, S3mSample{.type = 0},
      S3mSample{.data = Unsigned(700, 7), .loopBegin = 20, .loopEnd = 220, .flags = 1}};
  const std::vector<uint8_t> first = test::BuildS3m(m);
  m.instruments[0].data = Unsigned(3000, 8);
  m.instruments[2].data = Unsigned(700, 9);
  // A shorter loop: its guard would land inside the earlier sample's bytes.
  m.instruments[2].loopBegin = 0;
  m.instruments[2].loopEnd = 100;
  const std::vector<uint8_t> second = test::BuildS3m(m);
  test::SongFixture f;
  ASSERT_EQ(f.Load(first, "FIRST.S3M"), PlayerError::kLoaded);
  const uint32_t a0 = SampleOf(f, 0).sampleAddress(), a2 = SampleOf(f, 2).sampleAddress();
  const int8_t before = SoundByte(f, a2 + 100);
  control::ShutdownPlayer(f.p());
  f.disk.Write("SECOND.S3M", second);
  ASSERT_EQ(control::LoadModuleNoUpload(f.p(), "SECOND.S3M", 0, 0), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  EXPECT_EQ(s.instrumentCount, 3);
  EXPECT_EQ(s.moduleSize, second.size());
  EXPECT_EQ(SampleOf(f, 0).sampleAddress(), a0);
  EXPECT_EQ(SampleOf(f, 2).sampleAddress(), a2);
  EXPECT_EQ(SampleOf(f, 2).playEnd(), 100u);
  EXPECT_EQ(SoundByte(f, a2 + 100), before);
  EXPECT_EQ(SoundByte(f, a0 + 5), static_cast<int8_t>(Unsigned(3000, 6)[5] ^ 0x80));
  control::ShutdownPlayer(f.p());
  f.disk.Write("CUT.S3M", std::vector<uint8_t>(second.begin(), second.end() - 1));
  EXPECT_EQ(control::LoadModuleNoUpload(f.p(), "CUT.S3M", 0, 0), PlayerError::kReadError);
}

// Records and rows stop at the end of their block and below the staging buffer: the load
// says there is not enough memory and gives both blocks back.
TEST(LoadS3m, SongsThatDoNotFitBelowTheStagingBufferAreRefused) {
  S3mModule dense;
  for (uint8_t c = 0; c < 32; ++c) dense.channelSettings[c] = c % 16;
  dense.orders = {0, 0xFF};
  // 64 rows of 32 full events is 12352 bytes, as long as a pattern may be; 60 of them are
  // more than lies below 0x9000.
  dense.patterns.resize(60);
  for (auto& pattern : dense.patterns)
    for (uint8_t r = 0; r < 64; ++r)
      for (uint8_t c = 0; c < 32; ++c)
        pattern.events.push_back(S3mEvent{.row = r,
                                          .channel = c,
                                          .note = 0x40,
                                          .instrument = 1,
                                          .volume = 30,
                                          .command = 4,
                                          .info = 1});
  S3mModule small;
  small.patterns.resize(1);
  small.instruments.assign(4, S3mSample{.data = Unsigned(100, 12)});  // 4 x 86 bytes
  struct Case {
    const char* what;
    const S3mModule& song;
    uint16_t freeParagraphs;  // 0: all there is
  };
  const Case cases[] = {
      {"patterns beyond 0x9000", dense, 0},
      {"instrument records beyond their block", small, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SongFixture f;
    if (c.freeParagraphs != 0) LeaveFree(f, c.freeParagraphs);
    const uint16_t freeBefore = f.machine().dos.Allocate(0xFFFF).largest;
    EXPECT_EQ(f.Load(c.song), PlayerError::kNotEnoughMemory);
    EXPECT_EQ(f.p().song.patternBlock, 0);
    EXPECT_TRUE(f.p().song.instrumentTable[0].IsNull());
    EXPECT_EQ(f.machine().dos.Allocate(0xFFFF).largest, freeBefore);
    EXPECT_LE(f.p().loader.patternWrite.Linear(), kStagingBuffer);
  }
}

TEST(LoadS3m, FilesCutAnywhereAfterTheHeaderAreReadErrors) {
  S3mModule m;
  m.orders = {0, 1, 0xFF};
  m.patterns = {S3mPattern{{S3mEvent{.row = 3, .note = 0x40, .instrument = 1}}},
                S3mPattern{{S3mEvent{.row = 63, .channel = 1, .volume = 10}}}};
  m.instruments = {S3mSample{.data = Unsigned(70000, 10), .flags = 4},
                   S3mSample{.data = Unsigned(400, 11)}};
  const std::vector<uint8_t> whole = test::BuildS3m(m);
  for (size_t length = 0x20; length < whole.size(); length += 997) {
    SCOPED_TRACE(length);
    test::SongFixture f;
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
    EXPECT_EQ(f.Load(cut, "CUT.S3M"),
              length < 0x30 ? PlayerError::kUnknownFormat : PlayerError::kReadError);
    EXPECT_EQ(f.p().song.moduleSize, 0u);
  }
  for (size_t length : {size_t{0x2F}, size_t{0x30}, size_t{0x60}, whole.size() - 1}) {
    SCOPED_TRACE(length);
    test::SongFixture f;
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
    EXPECT_EQ(f.Load(cut, "CUT.S3M"),
              length < 0x30 ? PlayerError::kUnknownFormat : PlayerError::kReadError);
  }
  test::SongFixture f;
  EXPECT_EQ(f.Load(whole, "WHOLE.S3M"), PlayerError::kLoaded);
}

}  // namespace
}  // namespace player::load
