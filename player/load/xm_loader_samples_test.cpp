// What the XM loader leaves in sound memory, read back through the card's DRAM port.
#include <gtest/gtest.h>

#include "player/control/entry_points.h"
#include "player/load/records.h"
#include "player/load/xm_loader.h"
#include "tests/support/song_fixture.h"
#include "tests/support/sound_memory.h"

namespace player::load {
namespace {

using namespace player::core;

using core::PlayerError;

SampleRecord FirstSample(test::SongFixture& f, uint8_t index = 0) {
  return SampleRecord(&f.machine().memory, f.p().song.instrumentTable[0].Linear() +
                                               kInstrumentRecordSize + kInstrumentExtensionSize +
                                               index * kSampleRecordSize);
}

test::XmModule WithSamples(std::vector<test::XmSample> samples) {
  test::XmModule m;
  m.channels = 1;
  m.patterns = {test::XmPattern{.rows = 1, .events = {test::XmEvent{.note = 49, .instrument = 1}}}};
  test::XmInstrument in;
  in.samples = std::move(samples);
  m.instruments = {in};
  return m;
}

// A 16-bit wave whose deltas are large, so a lost accumulator shows at once.
std::vector<int16_t> Wave16(size_t frames) {
  std::vector<int16_t> v(frames);
  for (size_t i = 0; i < frames; ++i) v[i] = static_cast<int16_t>((i * 7919u) ^ (i >> 3));
  return v;
}

TEST(LoadXmSamples, SixteenBitDeltasCarryAcrossThe64KPieces) {
  const auto wave = Wave16(50000);  // 100000 bytes: one piece and 34464 bytes
  test::SongFixture f;
  ASSERT_EQ(f.Load(WithSamples({test::XmSample{.data = wave, .sixteenBit = true}})),
            PlayerError::kLoaded);
  const SampleRecord s = FirstSample(f);
  EXPECT_EQ(s.sampleWidth(), 1);
  EXPECT_EQ(s.playEnd(), 100000u);
  for (size_t i : {size_t{0}, size_t{1}, size_t{32767}, size_t{32768}, size_t{32769}, size_t{40000},
                   size_t{49999}}) {
    const uint32_t a = s.sampleAddress() + 2 * static_cast<uint32_t>(i);
    const auto v = static_cast<int16_t>(test::ReadSoundMemory(f.p(), a) |
                                        (test::ReadSoundMemory(f.p(), a + 1) << 8));
    EXPECT_EQ(v, wave[i]) << i;
  }
}

TEST(LoadXmSamples, SixteenBitSampleThatFitsNoBankIsStoredAsEightBit) {
  const auto wave = Wave16(150000);  // 300000 bytes: more than a 256 KB bank
  test::SongFixture f;
  ASSERT_EQ(f.Load(WithSamples({test::XmSample{.data = wave, .sixteenBit = true}})),
            PlayerError::kLoaded);
  const SampleRecord s = FirstSample(f);
  EXPECT_EQ(s.sampleWidth(), 2);
  EXPECT_EQ(s.sampleLength(), 150000u);
  EXPECT_EQ(s.playEnd(), 150000u);
  for (size_t i : {size_t{0}, size_t{1}, size_t{32768}, size_t{65536}, size_t{149999}})
    EXPECT_EQ(static_cast<int8_t>(
                  test::ReadSoundMemory(f.p(), s.sampleAddress() + static_cast<uint32_t>(i))),
              static_cast<int8_t>(wave[i] >> 8))
        << i;
}

// An 8-bit sample larger than two banks loads into empty sound memory whole, across both bank
// boundaries, and its guard follows it.
TEST(LoadXmSamples, AnEightBitSampleLargerThanTwoBanksGoesUpWhole) {
  constexpr size_t kLength = 600000;
  std::vector<int16_t> wave(kLength);
  for (size_t i = 0; i < kLength; ++i) wave[i] = static_cast<int8_t>((i * 131) ^ (i >> 9));
  test::SongFixture f;
  ASSERT_EQ(f.Load(WithSamples({test::XmSample{.data = wave}})), PlayerError::kLoaded);
  const SampleRecord s = FirstSample(f);
  EXPECT_EQ(s.noPlace(), 0);
  EXPECT_EQ(s.sampleAddress(), 0u);
  EXPECT_EQ(f.p().song.bankUsed,
            (std::array<uint32_t, 4>{0x40000, 0x40000, kLength + 1 - 0x80000 + 1, 0}));
  for (size_t i :
       {size_t{0}, size_t{0x3FFFF}, size_t{0x40000}, size_t{0x7FFFF}, size_t{0x80000}, kLength - 1})
    EXPECT_EQ(static_cast<int8_t>(test::ReadSoundMemory(f.p(), static_cast<uint32_t>(i))),
              static_cast<int8_t>(wave[i]))
        << i;
  EXPECT_EQ(static_cast<int8_t>(test::ReadSoundMemory(f.p(), kLength)),
            static_cast<int8_t>(wave[kLength - 1]));
}

TEST(LoadXmSamples, OnlyTheBytesUpToTheLoopEndGoUpButTheFileIsReadOn) {
  std::vector<int16_t> data(400);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i % 100 - 50);
  auto m =
      WithSamples({test::XmSample{.data = data, .loopStart = 100, .loopLength = 100, .loopType = 2},
                   test::XmSample{.data = std::vector<int16_t>(10, 33)}});
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const SampleRecord s0 = FirstSample(f), s1 = FirstSample(f, 1);
  EXPECT_EQ(s0.playEnd(), 200u);
  EXPECT_EQ(s1.sampleAddress(), 202u);  // 200 bytes, the guard, rounded to even
  EXPECT_EQ(static_cast<int8_t>(test::ReadSoundMemory(f.p(), 199)), data[199]);
  EXPECT_EQ(test::ReadSoundMemory(f.p(), 202),
            33);  // the next sample's data, read after all 400 bytes
  EXPECT_EQ(f.p().song.moduleSize, test::BuildXm(m).size());
}

// Without the upload the instruments are read and their samples placed as with it, but sound
// memory keeps what the earlier load sent, guards included.
TEST(LoadXmSamples, WithoutUploadTheRecordsAreBuiltAndSoundMemoryStays) {
  const auto wave = Wave16(3000);
  std::vector<int16_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<int16_t>(i % 200 - 100);
  auto m = WithSamples(
      {test::XmSample{.data = wave, .sixteenBit = true}, test::XmSample{.data = bytes}});
  const std::vector<uint8_t> first = test::BuildXm(m);
  auto& samples = m.instruments[0].samples;
  samples[0].data.assign(3000, -1000);
  samples[1].data.assign(1000, 7);
  samples[1].loopLength = 100;  // a loop whose guard would land inside the earlier bytes
  samples[1].loopType = 1;
  const std::vector<uint8_t> second = test::BuildXm(m);
  test::SongFixture f;
  ASSERT_EQ(f.Load(first, "FIRST.XM"), PlayerError::kLoaded);
  const uint32_t a0 = FirstSample(f).sampleAddress(), a1 = FirstSample(f, 1).sampleAddress();
  control::ShutdownPlayer(f.p());
  f.disk.Write("SECOND.XM", second);
  ASSERT_EQ(control::LoadModuleNoUpload(f.p(), "SECOND.XM", 0, 0), PlayerError::kLoaded);
  const SongModel& s = f.p().song;
  EXPECT_EQ(s.moduleSize, second.size());
  ASSERT_FALSE(s.instrumentTable[0].IsNull());
  EXPECT_EQ(InstrumentRecord(&f.machine().memory, s.instrumentTable[0].Linear()).sampleCount(), 2);
  EXPECT_EQ(FirstSample(f).sampleAddress(), a0);
  EXPECT_EQ(FirstSample(f).sampleWidth(), 1);
  EXPECT_EQ(FirstSample(f, 1).sampleAddress(), a1);
  EXPECT_EQ(FirstSample(f, 1).playEnd(), 100u);
  for (uint32_t i : {0u, 2999u}) {
    const uint32_t a = a0 + 2 * i;
    EXPECT_EQ(static_cast<int16_t>(test::ReadSoundMemory(f.p(), a) |
                                   (test::ReadSoundMemory(f.p(), a + 1) << 8)),
              wave[i])
        << i;
  }
  for (uint32_t i : {0u, 99u, 100u, 101u, 999u})
    EXPECT_EQ(static_cast<int8_t>(test::ReadSoundMemory(f.p(), a1 + i)), bytes[i]) << i;
  // The module still ends after its last sample's data.
  control::ShutdownPlayer(f.p());
  f.disk.Write("CUT.XM", std::vector<uint8_t>(second.begin(), second.end() - 1));
  EXPECT_EQ(control::LoadModuleNoUpload(f.p(), "CUT.XM", 0, 0), PlayerError::kReadError);
}

}  // namespace
}  // namespace player::load

namespace player::load {
namespace {

// A loop must start before the play end, counted in frames, or the voice would run on past
// the sample's bytes into the next one's: such a sample plays without its loop, as in the
// other formats.
TEST(LoadXmSamples, ALoopStartingAtOrPastThePlayEndPlaysWithoutTheLoop) {
  struct Case {
    bool sixteenBit;
    uint32_t loopStart, loopLength;
    uint8_t loopType;
    uint8_t loopMode;
    uint32_t playEnd;
  };
  // 400 bytes of data: 400 8-bit frames or 200 16-bit ones.
  const Case cases[] = {
      {false, 100, 50, 1, 1, 150},             // a loop inside the sample
      {false, 399, 10, 1, 1, 400},             // runs past the end: the end is the play end
      {false, 400, 10, 1, 0, 400},             // starts at the end
      {false, 500, 10, 2, 0, 400},             // starts behind it
      {false, 0xFFFFFF00u, 0x200, 1, 0, 400},  // its end wraps round to 0x100
      {true, 398, 10, 1, 1, 400},              // the last frame
      {true, 100, 1, 2, 0, 400},               // a loop of half a frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.loopStart) + (c.sixteenBit ? " 16-bit" : " 8-bit"));
    const auto data = std::vector<int16_t>(c.sixteenBit ? 200 : 400, 5);
    test::SongFixture f;
    ASSERT_EQ(f.Load(WithSamples({test::XmSample{.data = data,
                                                 .sixteenBit = c.sixteenBit,
                                                 .loopStart = c.loopStart,
                                                 .loopLength = c.loopLength,
                                                 .loopType = c.loopType}})),
              PlayerError::kLoaded);
    const SampleRecord s = FirstSample(f);
    EXPECT_EQ(s.loopMode(), c.loopMode);
    EXPECT_EQ(s.playEnd(), c.playEnd);
    EXPECT_EQ(s.loopStart(), c.loopStart);
  }
}

}  // namespace
}  // namespace player::load
