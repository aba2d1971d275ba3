#include "player/load/mod_loader.h"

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
using test::ModCell;
using test::ModModule;
using test::ModPattern;
using test::ModPeriod;
using test::ModSample;
using test::Row;
using test::SampleOf;

// Bytes that differ from one sample to the next and along each sample.
std::vector<int8_t> Bytes(size_t n, int seed) {
  std::vector<int8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int8_t>((i * 37 + seed * 101) ^ (i >> 8));
  return v;
}

void ExpectInSoundMemory(test::SongFixture& f, uint32_t address, const std::vector<int8_t>& data,
                         uint32_t count) {
  for (uint32_t i = 0; i < count; i += std::max<uint32_t>(1, count / 257))
    ASSERT_EQ(static_cast<int8_t>(test::ReadSoundMemory(f.p(), address + i)), data[i]) << i;
  if (count != 0) {
    EXPECT_EQ(static_cast<int8_t>(test::ReadSoundMemory(f.p(), address + count - 1)),
              data[count - 1]);
  }
}

TEST(LoadMod, HeaderValuesAndSongFlags) {
  struct Case {
    uint8_t restart;
    uint16_t restartPosition;
  };
  for (const Case c : {Case{0x7F, 0}, Case{5, 5}, Case{119, 119}, Case{120, 0}}) {
    ModModule m;
    m.name = "twenty characters ab";
    m.restart = c.restart;
    m.orders = {0, 0, 1};
    test::SongFixture f;
    f.p().song.orders.fill(9);
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    const SongModel& s = f.p().song;
    EXPECT_EQ(s.restartPosition, c.restartPosition);
    EXPECT_EQ(s.format, Format::kMod);
    EXPECT_STREQ(s.songName.data(), "twenty characters ab");
    EXPECT_EQ(s.songLength, 3);
    EXPECT_EQ(s.orders[2], 1);
    EXPECT_EQ(s.orders[200], 0);  // nothing of an earlier song beyond the 128 entries
    EXPECT_EQ(s.channelCount, 4);
    EXPECT_EQ(s.instrumentCount, 31);
    EXPECT_EQ(s.initialGlobalVolume, 64);
    EXPECT_EQ(s.initialSpeed, 6);
    EXPECT_EQ(s.initialTempo, 125);
    EXPECT_EQ(s.linearFrequencies, 0);
    EXPECT_EQ(s.panningEnabled, 1);
    EXPECT_EQ(s.fastVolumeSlides, 0);
    EXPECT_EQ(s.portaKeepsSample, 0);
    EXPECT_EQ(s.offsetPastEndStops, 1);
    EXPECT_EQ(s.tempoRateMode, 0);
    EXPECT_EQ(s.channelPan, kDefaultPanPattern);
    EXPECT_EQ(s.patternLastRow[0], 63);
    EXPECT_EQ(s.patternLastRow[255], 63);
    EXPECT_EQ(f.p().seq.periodMin, 4u);
    EXPECT_EQ(f.p().seq.periodMax, 0x6B00u);
  }
}

// Every order entry counts for the patterns stored, also beyond the song length, and the
// sample data follows all of them.
TEST(LoadMod, PatternsUsedAndTheSampleDataPosition) {
  ModModule m;
  m.songLength = 2;
  m.orders = {0, 1, 5};
  m.patterns.resize(6);
  m.patterns[5].cells = {ModCell{.row = 63, .channel = 3, .period = ModPeriod("C-4"), .sample = 1}};
  const auto data = Bytes(1000, 1);
  m.samples = {ModSample{.data = data}};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  EXPECT_EQ(s.songLength, 2);
  EXPECT_EQ(s.patternsUsed, 6);
  EXPECT_EQ(s.patternBytes, 6 * 64u + 3);  // one event: flag, note, instrument
  EXPECT_EQ(Row(f, 2, 63, 3), Ev(0x40, 0x00, 0x7F, 0, 0xFF));
  EXPECT_FALSE(s.patternTable[5].IsNull());
  EXPECT_TRUE(s.patternTable[6].IsNull());
  EXPECT_EQ(s.moduleSize, 1084u + 6 * 1024 + 1000);
  ExpectInSoundMemory(f, SampleOf(f, 0).sampleAddress(), data, 1000);
}

TEST(LoadMod, SamplesOfTwoWordsOrLessAreNoSamplesAndTheirBytesArePassedOver) {
  struct Case {
    int words;
    uint8_t sampleCount;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 1}}) {
    SCOPED_TRACE(c.words);
    ModModule m;
    const auto first = Bytes(static_cast<size_t>(c.words) * 2, 2);
    const auto second = Bytes(600, 3);
    m.samples = {ModSample{.data = first}, ModSample{.data = second}};
    test::SongFixture f;
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    EXPECT_EQ(Instrument(f, 0).sampleCount(), c.sampleCount);
    EXPECT_EQ(Instrument(f, 1).sampleCount(), 1);
    EXPECT_EQ(f.p().song.instrumentTable[1].Linear() - f.p().song.instrumentTable[0].Linear(),
              c.sampleCount ? 31u + 55 : 31u);
    const SampleRecord s = SampleOf(f, 1);
    EXPECT_EQ(s.sampleLength(), 600u);
    // Placed right behind the first sample and its guard byte.
    EXPECT_EQ(s.sampleAddress(), c.sampleCount ? c.words * 2u + 1 : 0u);
    ExpectInSoundMemory(f, s.sampleAddress(), second, 600);
  }
}

TEST(LoadMod, Loops) {
  struct Case {
    uint16_t loopStartWords, loopLengthWords;
    uint8_t loopMode;
    uint32_t loopStart, playEnd;
  };
  const Case cases[] = {
      {100, 200, 1, 200, 600},     // loop end inside the sample
      {0, 1, 0, 0, 4000},          // one word: no loop
      {0, 0, 0, 0, 4000},          // none
      {10, 2, 1, 20, 24},          // two words: a loop
      {1900, 200, 1, 3800, 4000},  // loop end beyond the sample: play to its end
      {2000, 100, 0, 4000, 4000},  // a loop that starts at the sample's end plays without it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loopStartWords);
    ModModule m;
    m.samples = {ModSample{.data = Bytes(4000, 4),
                           .loopStartWords = c.loopStartWords,
                           .loopLengthWords = c.loopLengthWords}};
    test::SongFixture f;
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    const SampleRecord s = SampleOf(f, 0);
    EXPECT_EQ(s.sampleLength(), 4000u);
    EXPECT_EQ(s.loopMode(), c.loopMode);
    EXPECT_EQ(s.loopStart(), c.loopStart);
    EXPECT_EQ(s.playEnd(), c.playEnd);
    // The sample's bytes up to its play end are in sound memory, with room for the guard.
    EXPECT_EQ(f.p().song.bankUsed[0], c.playEnd + 1);
  }
}

TEST(LoadMod, FinetuneVolumeAndTheOtherSampleFields) {
  struct Case {
    uint8_t nibble;
    uint16_t c4Rate;
  };
  for (const Case c :
       {Case{0x8, 7894}, Case{0x7, 8797}, Case{0x0, 8363}, Case{0xF, 8303}, Case{0xF7, 8797}}) {
    ModModule m;
    m.samples = {ModSample{.name = "a sample name of 22 ch",
                           .data = Bytes(100, 5),
                           .finetune = c.nibble,
                           .volume = 40}};
    test::SongFixture f;
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    const SampleRecord s = SampleOf(f, 0);
    EXPECT_EQ(s.c4Rate(), c.c4Rate) << int{c.nibble};
    EXPECT_EQ(s.periodScale(), 0x20AB000u / c.c4Rate);
    EXPECT_EQ(s.defaultVolume(), 40);
    EXPECT_EQ(s.samplePan(), 0x80);
    EXPECT_EQ(s.sampleWidth(), 0);
    EXPECT_EQ(s.relativeNote(), 0);
    EXPECT_EQ(s.sampleMuted(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(f.machine().memory.data() + s.base()), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(f.machine().memory.data() + Instrument(f, 0).base()),
                 "a sample name of 22 ch");
    EXPECT_EQ(Instrument(f, 0).hasInstrumentData(), 0);
  }
}

TEST(LoadMod, CellsIntoEvents) {
  struct Case {
    ModCell cell;
    PatternEvent event;
  };
  const uint8_t none = 0x7F;
  const Case cases[] = {
      // Period 0xAC0 halved twice to 688, sample 0x12, set volume 0x20 into the volume column.
      {{.period = 0xAC0, .sample = 0x12, .command = 0xC, .param = 0x20},
       Ev(0x14, 0x11, none, 0, 0x20)},
      {{.period = 428}, Ev(0x40, 0xFF, none, 0, 0xFF)},
      {{.period = 856}, Ev(0x30, 0xFF, none, 0, 0xFF)},
      {{.period = 906}, Ev(0x30, 0xFF, none, 0, 0xFF)},
      {{.period = 907}, Ev(0x2B, 0xFF, none, 0, 0xFF)},  // 453 an octave down
      {{.period = 1712}, Ev(0x20, 0xFF, none, 0, 0xFF)},
      {{.period = 855}, Ev(0x31, 0xFF, none, 0, 0xFF)},
      {{.period = 59}, Ev(0x6B, 0xFF, none, 0, 0xFF)},
      {{.period = 55}, Ev(0x70, 0xFF, none, 0, 0xFF)},
      {{.sample = 31}, Ev(0xFF, 30, none, 0, 0xFF)},
      {{.command = 0xC, .param = 0x50}, Ev(0xFF, 0xFF, none, 0, 0x40)},
      {{.command = 0xF, .param = 0x1F}, Ev(0xFF, 0xFF, Code(EffectCode::kSetSpeed), 0x1F, 0xFF)},
      {{.command = 0xD, .param = 0x17}, Ev(0xFF, 0xFF, Code(EffectCode::kPatternBreak), 17, 0xFF)},
      {{.command = 0xE, .param = 0xD3}, Ev(0xFF, 0xFF, Code(EffectCode::kNoteDelay), 0x83, 0xFF)},
      {{.command = 0x5, .param = 0x00}, Ev(0xFF, 0xFF, Code(EffectCode::kTonePorta), 0, 0xFF)},
  };
  ModModule m;
  m.patterns.resize(1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ModCell c = cases[i].cell;
    c.row = static_cast<uint8_t>(i);
    c.channel = 1;
    m.patterns[0].cells.push_back(c);
  }
  m.samples = {ModSample{.data = Bytes(100, 6)}};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Row(f, 0, static_cast<uint16_t>(i), 1), cases[i].event);
    EXPECT_EQ(Row(f, 0, static_cast<uint16_t>(i), 0), PatternEvent{});
  }
  // The empty cells pack to nothing: one end byte per row and the events of channel 1.
  EXPECT_EQ(f.p().song.channelsUsed, 2);
}

TEST(LoadMod, ChannelCountsFromTheSignature) {
  struct Case {
    const char* signature;
    uint16_t channels;
  };
  for (const Case c : {Case{"M.K.", 4}, Case{"M!K!", 4}, Case{"FLT4", 4}, Case{"OCTA", 8},
                       Case{"6CHN", 6}, Case{"10CH", 10}, Case{"32CH", 32}}) {
    SCOPED_TRACE(c.signature);
    ModModule m;
    m.signature = c.signature;
    m.channels = c.channels;
    m.orders = {0, 1};
    const uint8_t last = static_cast<uint8_t>(c.channels - 1);
    m.patterns = {ModPattern{{ModCell{.row = 0, .channel = last, .period = 428}}},
                  ModPattern{{ModCell{.row = 63, .channel = last, .period = 214},
                              ModCell{.row = 63, .channel = 0, .period = 856}}}};
    test::SongFixture f;
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    const SongModel& s = f.p().song;
    EXPECT_EQ(s.channelCount, c.channels);
    EXPECT_EQ(s.channelsUsed, c.channels);
    EXPECT_EQ(Row(f, 0, 0, last), Ev(0x40, 0xFF, 0x7F, 0, 0xFF));
    EXPECT_EQ(Row(f, 1, 63, last), Ev(0x50, 0xFF, 0x7F, 0, 0xFF));
    EXPECT_EQ(Row(f, 1, 63, 0), Ev(0x30, 0xFF, 0x7F, 0, 0xFF));
    EXPECT_EQ(s.moduleSize, 1084u + 2 * 256u * c.channels);
  }
}

TEST(LoadMod, ChannelCountsTheRowBufferCannotHoldAreAnUnknownFormat) {
  for (const char* signature : {"0CHN", "00CH", "33CH", "99CH", "1ACH", "A1CH", "xCHN", " 8CH"}) {
    SCOPED_TRACE(signature);
    ModModule m;
    m.signature = signature;
    test::SongFixture f;
    EXPECT_EQ(f.Load(m), PlayerError::kUnknownFormat);
    EXPECT_EQ(f.p().song.patternBlock, 0);
  }
}

// A sample may be up to 131070 bytes, twice the staging buffer: it goes up whole, in pieces.
TEST(LoadMod, SamplesLongerThanTheStagingBufferGoUpWhole) {
  for (const uint8_t dma : {0, 1}) {
    SCOPED_TRACE(int{dma});
    ModModule m;
    const auto big = Bytes(131070, 7);
    const auto after = Bytes(3000, 8);
    m.samples = {ModSample{.data = big}, ModSample{.data = after}};
    pc::MachineConfig config;
    config.gusDma = dma ? 1 : 0;
    test::SongFixture f(config);
    control::SetGusDma(f.p(), dma);
    ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
    EXPECT_EQ(f.p().dmaFailed, 0);
    const SampleRecord s = SampleOf(f, 0);
    EXPECT_EQ(s.sampleLength(), 131070u);
    EXPECT_EQ(s.playEnd(), 131070u);
    ExpectInSoundMemory(f, s.sampleAddress(), big, 131070);
    for (uint32_t i : {65534u, 65535u, 65536u, 65537u})
      EXPECT_EQ(static_cast<int8_t>(test::ReadSoundMemory(f.p(), s.sampleAddress() + i)), big[i]);
    ExpectInSoundMemory(f, SampleOf(f, 1).sampleAddress(), after, 3000);
  }
}

// Without the upload the song is read whole and its samples are placed where a load with the
// upload puts them, but sound memory keeps what the earlier load sent.
TEST(LoadMod, WithoutUploadTheRecordsAreBuiltAndSoundMemoryStays) {
  ModModule m;
  m.samples = {ModSample{.data = Bytes(3000, 11)}, ModSample{.data = Bytes(4, 12)},
               ModSample{.data = Bytes(700, 13), .loopStartWords = 10, .loopLengthWords = 100}};
  const std::vector<uint8_t> first = test::BuildMod(m);
  m.samples[0].data = Bytes(3000, 14);
  m.samples[2].data = Bytes(700, 15);
  // A shorter loop: its guard would land inside the earlier sample's bytes.
  m.samples[2].loopStartWords = 0;
  m.samples[2].loopLengthWords = 50;
  const std::vector<uint8_t> second = test::BuildMod(m);
  test::SongFixture f;
  ASSERT_EQ(f.Load(first, "FIRST.MOD"), PlayerError::kLoaded);
  const uint32_t a0 = SampleOf(f, 0).sampleAddress(), a2 = SampleOf(f, 2).sampleAddress();
  control::ShutdownPlayer(f.p());
  f.disk.Write("SECOND.MOD", second);
  ASSERT_EQ(control::LoadModuleNoUpload(f.p(), "SECOND.MOD", 0, 0), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  EXPECT_EQ(s.instrumentCount, 31);
  EXPECT_FALSE(s.instrumentTable[0].IsNull());
  EXPECT_EQ(s.moduleSize, second.size());
  EXPECT_EQ(SampleOf(f, 0).sampleAddress(), a0);
  EXPECT_EQ(SampleOf(f, 2).sampleAddress(), a2);
  EXPECT_EQ(SampleOf(f, 2).playEnd(), 100u);
  EXPECT_EQ(SampleOf(f, 2).loopStart(), 0u);
  EXPECT_EQ(Instrument(f, 1).sampleCount(), 0);
  ExpectInSoundMemory(f, a0, Bytes(3000, 11), 3000);
  ExpectInSoundMemory(f, a2, Bytes(700, 13), 220);
  // The module still ends after its last sample's data.
  control::ShutdownPlayer(f.p());
  f.disk.Write("CUT.MOD", std::vector<uint8_t>(second.begin(), second.end() - 1));
  EXPECT_EQ(control::LoadModuleNoUpload(f.p(), "CUT.MOD", 0, 0), PlayerError::kReadError);
}

// Records and rows stop at the end of their block and below the staging buffer: the load
// says there is not enough memory and gives both blocks back.
TEST(LoadMod, SongsThatDoNotFitBelowTheStagingBufferAreRefused) {
  ModModule dense;
  dense.signature = "32CH";
  dense.channels = 32;
  dense.orders.clear();
  for (uint8_t i = 0; i < 50; ++i) dense.orders.push_back(i);
  dense.patterns.resize(50);  // 50 x 64 rows of 193 bytes: more than lies below 0x9000
  for (auto& pattern : dense.patterns)
    for (uint8_t r = 0; r < 64; ++r)
      for (uint8_t c = 0; c < 32; ++c)
        pattern.cells.push_back(
            ModCell{.row = r, .channel = c, .period = 428, .sample = 1, .command = 4, .param = 1});
  ModModule small;
  small.samples = {ModSample{.data = Bytes(100, 16)}};
  struct Case {
    const char* what;
    const ModModule& song;
    uint16_t freeParagraphs;  // 0: all there is
  };
  const Case cases[] = {
      {"patterns beyond 0x9000", dense, 0},
      {"instrument records beyond their block", small, 0x30},  // 31 records need 61 paragraphs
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

TEST(LoadMod, FilesCutAnywhereAfterTheHeaderAreReadErrors) {
  ModModule m;
  m.orders = {0, 1};
  m.patterns.resize(2);
  m.samples = {ModSample{.data = Bytes(70000, 9)}, ModSample{.data = Bytes(500, 10)}};
  const std::vector<uint8_t> whole = test::BuildMod(m);
  const size_t samples = 1084 + 2 * 1024;
  struct Case {
    size_t length;
    PlayerError result;
  };
  const Case cases[] = {
      {1000, PlayerError::kUnknownFormat},  // no room for a signature
      {1083, PlayerError::kUnknownFormat},         {1084, PlayerError::kReadError},
      {1084 + 1500, PlayerError::kReadError},      {samples, PlayerError::kReadError},
      {samples + 65536, PlayerError::kReadError},  {samples + 70000, PlayerError::kReadError},
      {whole.size() - 1, PlayerError::kReadError}, {whole.size(), PlayerError::kLoaded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    test::SongFixture f;
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(c.length));
    EXPECT_EQ(f.Load(cut, "CUT.MOD"), c.result);
    EXPECT_EQ(f.p().song.moduleSize, c.result == PlayerError::kLoaded ? whole.size() : 0u);
  }
}

}  // namespace
}  // namespace player::load
