#include "player/load/xm_loader.h"

#include <gtest/gtest.h>

#include "pc/dos/dos.h"
#include "player/fx/effect_code.h"
#include "player/load/records.h"
#include "player/seq/rows.h"
#include "tests/support/loaded_song.h"
#include "tests/support/song_fixture.h"

namespace player::load {
namespace {

using test::Ev;
using test::Row;
using namespace player::core;

using core::PlayerError;
using fx::Code;
using fx::EffectCode;
using test::XmEvent;
using test::XmModule;
using test::XmNote;
using test::XmPattern;
using test::XmVolume;

XmModule TwoChannels() {
  XmModule m;
  m.channels = 2;
  return m;
}

TEST(LoadXm, HeaderValuesAndOrders) {
  XmModule m = TwoChannels();
  m.name = "A Song Name Of 20 ch";
  m.orders = {1, 0, 1};
  m.restartPosition = 2;
  m.speed = 3;
  m.tempo = 140;
  m.linearFrequencies = true;
  m.patterns = {XmPattern{.rows = 4, .events = {XmEvent{.channel = 1, .note = 49}}},
                XmPattern{.rows = 8, .events = {XmEvent{.note = 50}}}};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  EXPECT_EQ(s.format, Format::kXm);
  EXPECT_STREQ(s.songName.data(), "A Song Name Of 20 ch");
  EXPECT_EQ(s.songLength, 3);
  EXPECT_EQ(s.orders[0], 1);
  EXPECT_EQ(s.orders[2], 1);
  EXPECT_EQ(s.restartPosition, 2);
  EXPECT_EQ(s.channelCount, 2);
  EXPECT_EQ(s.channelsUsed, 2);
  EXPECT_EQ(s.patternCount, 2);
  EXPECT_EQ(s.patternsUsed, 2);
  EXPECT_EQ(s.linearFrequencies, 1);
  EXPECT_EQ(s.initialSpeed, 3);
  EXPECT_EQ(s.initialTempo, 140);
  EXPECT_EQ(s.initialGlobalVolume, 64);
  EXPECT_EQ(s.portaKeepsSample, 1);
  EXPECT_EQ(s.tempoRateMode, 0);
  EXPECT_EQ(s.patternLastRow[0], 3);
  EXPECT_EQ(s.patternLastRow[1], 7);
  EXPECT_EQ(s.channelPan, kDefaultPanPattern);
  EXPECT_EQ(f.p().seq.periodMin, 4u);
  EXPECT_EQ(f.p().seq.periodMax, 0x6B00u);
  EXPECT_EQ(Row(f, 1, 0, 1), Ev(0x40, 0xFF, 0x7F, 0, 0xFF));
  EXPECT_EQ(Row(f, 0, 0, 0), Ev(0x41, 0xFF, 0x7F, 0, 0xFF));
}

TEST(LoadXm, VersionBelow0104IsRefusedBeforeAnythingChanges) {
  XmModule m = TwoChannels();
  m.version = 0x0103;
  m.patterns = {XmPattern{}};
  test::SongFixture f;
  f.p().song.initialTempo = 99;
  EXPECT_EQ(f.Load(m), PlayerError::kXmTooOld);
  EXPECT_EQ(f.p().song.initialTempo, 99);
  EXPECT_EQ(f.p().song.patternBlock, 0);
  EXPECT_EQ(f.p().song.moduleSize, 0u);
}

TEST(LoadXm, ValuesTheSongModelCannotHoldAreRefused) {
  for (uint16_t channels : {0, 33, 64}) {
    XmModule m;
    m.channels = channels;
    test::SongFixture f;
    EXPECT_EQ(f.Load(m), PlayerError::kUnknownFormat) << channels;
  }
  XmModule noOrders;
  noOrders.orders = {};
  test::SongFixture f;
  EXPECT_EQ(f.Load(noOrders), PlayerError::kUnknownFormat);
}

TEST(LoadXm, EmptyPatternsPatternsReadPastAnd256Rows) {
  XmModule m = TwoChannels();
  m.orders = {0, 2, 1};
  m.patterns = {
      XmPattern{.rows = 64},  // stored with packed size 0
      XmPattern{.rows = 2, .events = {XmEvent{.row = 1, .note = 73}}},
      XmPattern{.rows = 256, .events = {XmEvent{.row = 255, .channel = 1, .note = 61}}},
      XmPattern{.rows = 16, .events = {XmEvent{.note = 49}}},  // above every order: read past
  };
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  EXPECT_EQ(s.patternsUsed, 3);
  EXPECT_EQ(s.patternLastRow[0], 63);
  EXPECT_EQ(s.patternLastRow[2], 255);
  EXPECT_EQ(s.patternLastRow[3], 15);
  // 64 empty rows of one byte; 2 rows with one event; 256 rows with one event; nothing.
  EXPECT_EQ(s.patternBytes, 64u + (1 + 4) + (255 + 4));
  EXPECT_EQ(s.patternTable[1].Linear() - s.patternTable[0].Linear(), 64u);
  EXPECT_EQ(s.patternTable[3].Linear() - s.patternTable[2].Linear(), 259u);
  EXPECT_EQ(Row(f, 0, 10, 0), PatternEvent{});
  EXPECT_EQ(Row(f, 1, 255, 1), Ev(0x50, 0xFF, 0x7F, 0, 0xFF));
  EXPECT_EQ(Row(f, 1, 254, 1), PatternEvent{});
  EXPECT_EQ(Row(f, 2, 1, 0), Ev(0x60, 0xFF, 0x7F, 0, 0xFF));
}

TEST(LoadXm, EventDecoding) {
  XmModule m = TwoChannels();
  constexpr uint8_t K = 'K' - 'A' + 10;
  m.patterns = {
      XmPattern{.rows = 8,
                .events =
                    {
                        XmEvent{.row = 0, .note = 97},
                        XmEvent{.row = 1, .note = 49, .instrument = 1, .type = K, .param = 0},
                        XmEvent{.row = 2, .type = 0xC, .param = 0x50},
                        XmEvent{.row = 3, .volume = XmVolume(0x20), .type = 0xC, .param = 0x50},
                        XmEvent{.row = 4, .volume = 0xC3},  // pan slide left by 3
                        XmEvent{.row = 5, .param = 0x37},   // a parameter without type
                        XmEvent{.row = 6, .note = 98, .instrument = 2},
                        XmEvent{.row = 7, .note = 96, .type = 'X' - 'A' + 10, .param = 0x15},
                    }},
      XmPattern{.rows = 2,
                .events = {XmEvent{.note = 0, .instrument = 3, .volume = 0},
                           XmEvent{.row = 1, .channel = 1, .note = 13, .volume = 0x10}},
                .plain = true},
  };
  m.orders = {0, 1};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  EXPECT_EQ(Row(f, 0, 0, 0), Ev(0xFE, 0xFF, 0x7F, 0, 0xFF));
  EXPECT_EQ(Row(f, 0, 1, 0), Ev(0xFE, 0x00, 0x7F, 0, 0xFF));
  EXPECT_EQ(Row(f, 0, 2, 0), Ev(0xFF, 0xFF, 0x7F, 0, 0x40));
  EXPECT_EQ(Row(f, 0, 3, 0), Ev(0xFF, 0xFF, Code(EffectCode::kSetVolume), 0x40, 0x20));
  EXPECT_EQ(Row(f, 0, 4, 0), Ev(0xFF, 0xFF, 0x7F, 0, 0xB3));
  EXPECT_EQ(Row(f, 0, 5, 0), Ev(0xFF, 0xFF, Code(EffectCode::kArpeggio), 0x37, 0xFF));
  EXPECT_EQ(Row(f, 0, 6, 0), Ev(0xFF, 0x01, 0x7F, 0, 0xFF));
  EXPECT_EQ(Row(f, 0, 7, 0), Ev(0x7B, 0xFF, Code(EffectCode::kExtraFinePortaUp), 5, 0xFF));
  // Plain events: note 0 is no note, volume byte 0 becomes 0xF0 (nothing).
  EXPECT_EQ(Row(f, 1, 0, 0), Ev(0xFF, 0x02, 0x7F, 0, 0xF0));
  EXPECT_EQ(Row(f, 1, 1, 1), Ev(0x10, 0xFF, 0x7F, 0, 0x00));
  EXPECT_EQ(Row(f, 1, 1, 0), Ev(0xFF, 0xFF, 0x7F, 0, 0xF0));
}

TEST(LoadXm, InstrumentsSamplesAndTheirRecords) {
  XmModule m = TwoChannels();
  m.patterns = {XmPattern{.rows = 1, .events = {XmEvent{.note = 49, .instrument = 1}}}};
  test::XmInstrument a;
  a.name = "lead";
  for (int n = 0; n < 96; ++n) a.keymap[n] = n < 48 ? 0 : 1;
  a.volumeEnvelope = {.points = {{0, 64}, {10, 32}, {20, 0}}, .type = 3, .sustain = 1};
  a.panEnvelope = {.points = {{0, 32}, {5, 40}}, .type = 1};
  a.vibratoType = 2;
  a.vibratoSweep = 3;
  a.vibratoDepth = 4;
  a.vibratoRate = 5;
  a.fadeout = 0x0400;
  a.samples = {
      test::XmSample{.name = "looped",
                     .data = std::vector<int16_t>(1000, 5),
                     .loopStart = 10,
                     .loopLength = 40,
                     .loopType = 1,
                     .volume = 48,
                     .finetune = -128,
                     .pan = 0x30,
                     .relativeNote = -13},
      test::XmSample{.data = std::vector<int16_t>(50, 7),
                     .loopStart = 10,
                     .loopLength = 0,
                     .loopType = 1,
                     .relativeNote = 12},
  };
  m.instruments = {a, test::XmInstrument{.name = "empty"}, a};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  pc::Memory* mem = &f.machine().memory;
  EXPECT_EQ(s.instrumentCount, 3);
  const InstrumentRecord r0(mem, s.instrumentTable[0].Linear());
  EXPECT_STREQ(reinterpret_cast<const char*>(mem->data() + r0.base()), "lead");
  EXPECT_EQ(r0.hasInstrumentData(), 1);
  EXPECT_EQ(r0.sampleCount(), 2);
  const InstrumentExtension x(mem, r0.base() + kInstrumentRecordSize);
  EXPECT_EQ(x.SampleForNote(47), 0);
  EXPECT_EQ(x.SampleForNote(48), 1);
  EXPECT_EQ(x.U8(InstrumentExtension::kVolEnvPointCount), 3);
  EXPECT_EQ(x.U16(InstrumentExtension::kVolEnvX + 2), 10);
  EXPECT_EQ(x.U8(InstrumentExtension::kVolEnvY + 1), 32);
  EXPECT_EQ(x.U8(InstrumentExtension::kVolEnvFlags), 3);
  EXPECT_EQ(x.U8(InstrumentExtension::kVolEnvSustain), 1);
  EXPECT_EQ(x.U8(InstrumentExtension::kPanEnvY + 1), 40);
  EXPECT_EQ(x.U8(InstrumentExtension::kAutoVibratoType), 2);
  EXPECT_EQ(x.U8(InstrumentExtension::kAutoVibratoRate), 5);
  EXPECT_EQ(x.U16(InstrumentExtension::kFadeoutRate), 0x0400);

  const SampleRecord s0(mem, x.base() + kInstrumentExtensionSize);
  EXPECT_EQ(s0.sampleLength(), 1000u);
  EXPECT_EQ(s0.loopStart(), 10u);
  EXPECT_EQ(s0.playEnd(), 50u);  // only up to the loop end
  EXPECT_EQ(s0.loopMode(), 1);
  EXPECT_EQ(s0.defaultVolume(), 48);
  EXPECT_EQ(s0.c4Rate(), 7894);
  EXPECT_EQ(s0.periodScale(), 0x20AB000u / 7894);
  EXPECT_EQ(s0.relativeNote(), 0xEB);
  EXPECT_EQ(s0.samplePan(), 0x30);
  EXPECT_EQ(s0.sampleWidth(), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(mem->data() + s0.base()), "looped");
  const SampleRecord s1(mem, s0.base() + kSampleRecordSize);
  EXPECT_EQ(s1.loopMode(), 0);  // loop length 0: no loop
  EXPECT_EQ(s1.playEnd(), 50u);
  EXPECT_EQ(s1.relativeNote(), 0x10);
  EXPECT_EQ(s1.c4Rate(), 8363);
  EXPECT_EQ(s1.sampleAddress() % 2, 0u);

  // An instrument without samples takes 31 bytes and nothing else.
  const uint32_t i1 = s.instrumentTable[1].Linear();
  EXPECT_EQ(i1 - r0.base(), 31u + 136 + 2 * 55);
  EXPECT_EQ(s.instrumentTable[2].Linear() - i1, 31u);
  EXPECT_EQ(s.instrumentBytes, 2 * (31u + 136 + 2 * 55) + 31);
  EXPECT_EQ(s.moduleSize, BuildXm(m).size());  // every file byte was read
}

// moduleSize is the bytes the module occupies in its file, also when the loader stores no
// instrument: the file holds none, or the instruments of the earlier load are kept.
TEST(LoadXm, ModuleSizeIsTheModulesOwnBytesAlsoWithoutInstrumentsStored) {
  XmModule noInstruments = TwoChannels();
  noInstruments.orders = {0, 1};
  noInstruments.patterns = {XmPattern{.rows = 256, .storeEmptyRows = true},
                            XmPattern{.rows = 200, .storeEmptyRows = true}};
  XmModule withInstruments = noInstruments;
  withInstruments.instruments = {
      test::XmInstrument{
          .samples = {test::XmSample{.data = std::vector<int16_t>(3000, 5)},
                      test::XmSample{.data = std::vector<int16_t>(700, -9), .sixteenBit = true}}},
      test::XmInstrument{}};
  struct Case {
    const char* what;
    const XmModule& module;
    bool noUpload;
    uint32_t offset;
  };
  const Case cases[] = {
      {"no instruments", noInstruments, false, 0},
      {"no instruments, stored behind other bytes", noInstruments, false, 5000},
      {"instruments placed without their upload", withInstruments, true, 0},
      {"placed without upload, stored behind other bytes", withInstruments, true, 777},
      {"instruments stored", withInstruments, false, 777},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> module = BuildXm(c.module);
    ASSERT_GT(module.size(), kHeaderBufferSize) << c.what;  // no padding behind the module
    std::vector<uint8_t> file(c.offset, 0x5A);
    file.insert(file.end(), module.begin(), module.end());
    file.insert(file.end(), 300, 0xA5);  // whatever follows the module in its file
    test::SongFixture f;
    f.disk.Write("DISK.DAT", file);
    if (c.noUpload) {
      ASSERT_EQ(f.Load(c.module), PlayerError::kLoaded) << c.what;
      control::ShutdownPlayer(f.p());
      ASSERT_EQ(control::LoadModuleNoUpload(f.p(), "DISK.DAT", c.offset, 1), PlayerError::kLoaded)
          << c.what;
    } else {
      ASSERT_EQ(control::LoadModule(f.p(), "DISK.DAT", c.offset, 1), PlayerError::kLoaded)
          << c.what;
    }
    EXPECT_EQ(f.p().song.moduleSize, module.size()) << c.what;
  }
}

// Each row needs room for the bytes it packs, not for the largest row there could be: a song
// whose rows fill the pattern block to its last byte loads, one byte more does not.
TEST(LoadXm, ARowNeedsRoomOnlyForTheBytesItPacks) {
  constexpr uint16_t kBlock = 0x800;  // paragraphs: 32 KB, 128 patterns of 256 empty rows
  for (uint16_t patterns : {128, 129}) {
    XmModule m = TwoChannels();
    m.orders.clear();
    for (uint16_t i = 0; i < patterns; ++i) {
      m.patterns.push_back(XmPattern{.rows = static_cast<uint16_t>(i < 128 ? 256 : 1)});
      m.orders.push_back(static_cast<uint8_t>(i));
    }
    test::SongFixture f;
    pc::Dos& dos = f.machine().dos;
    // Free memory from kBlock paragraphs below the staging buffer on: the loader holds the
    // staging buffer with the pattern block, and the rows must end below it.
    const uint16_t all = dos.Allocate(0xFFFF).largest;
    const auto probe = dos.Allocate(all);
    ASSERT_TRUE(probe.ok());
    dos.Free(probe.segment);
    const auto low =
        dos.Allocate(static_cast<uint16_t>(kStagingSegment - kBlock - 1 - probe.segment));
    ASSERT_TRUE(low.ok());
    const uint32_t blockEnd = kStagingBuffer;
    if (patterns == 128) {
      ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
      EXPECT_EQ(f.p().song.patternBytes, kBlock * 16u);
      EXPECT_EQ(f.p().loader.patternWrite.Linear(), blockEnd);
    } else {
      EXPECT_EQ(f.Load(m), PlayerError::kNotEnoughMemory);
      EXPECT_LE(f.p().loader.patternWrite.Linear(), blockEnd);  // nothing written past it
    }
  }
}

TEST(LoadXm, SamplesInSoundMemoryAreTakenBankByBank) {
  XmModule m = TwoChannels();
  m.patterns = {XmPattern{.rows = 1, .events = {XmEvent{.note = 49, .instrument = 1}}}};
  test::XmInstrument a;
  a.samples = {test::XmSample{.data = std::vector<int16_t>(1001, 1)},
               test::XmSample{.data = std::vector<int16_t>(300, 1), .sixteenBit = true}};
  m.instruments = {a};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  const SampleRecord s0(&f.machine().memory, s.instrumentTable[0].Linear() + kInstrumentRecordSize +
                                                 kInstrumentExtensionSize);
  const SampleRecord s1(&f.machine().memory, s0.base() + kSampleRecordSize);
  EXPECT_EQ(s0.sampleAddress(), 0u);
  EXPECT_EQ(s1.sampleAddress(), 1002u);  // 1001 + guard, rounded up to even
  EXPECT_EQ(s1.sampleWidth(), 1);
  EXPECT_EQ(s1.playEnd(), 600u);
}

}  // namespace
}  // namespace player::load

namespace player::load {
namespace {

// A file cut inside a sample's data: the load reports a read error, and nothing after the
// failed read is taken from stale buffer contents (a cut file may claim samples of
// gigabytes, whose pieces would otherwise all be read and decoded).
TEST(LoadXm, ReadingStopsAtTheFirstFailedRead) {
  XmModule m = TwoChannels();
  m.patterns = {XmPattern{.rows = 1}};
  const test::XmInstrument one{.name = "one",
                               .samples = {test::XmSample{.data = std::vector<int16_t>(1000, 3)}}};
  m.instruments = {one};
  const size_t oneInstrument = test::BuildXm(m).size();
  m.instruments = {one, one};
  std::vector<uint8_t> bytes = test::BuildXm(m);
  ASSERT_GT(oneInstrument, 1084u + 500u);
  bytes.resize(oneInstrument - 500);  // inside the first sample's data
  test::SongFixture f;
  EXPECT_EQ(f.Load(bytes), PlayerError::kReadError);
  EXPECT_TRUE(f.p().song.instrumentTable[1].IsNull());
  EXPECT_EQ(f.p().song.moduleSize, 0u);
}

}  // namespace
}  // namespace player::load
