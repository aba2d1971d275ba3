// Which samples a song plays, and the host's placement that gives them the room in sound
// memory first: songs built in code whose played samples fit only when the others stay out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/control/entry_points.h"
#include "player/control/runtime_control.h"
#include "player/load/played_samples.h"
#include "player/load/records.h"
#include "tests/support/crowded_songs.h"
#include "tests/support/song_fixture.h"
#include "tests/support/sound_memory.h"

namespace player::load {
namespace {

using core::PlayerError;

// Sample s of instrument k as the song's records hold it.
SampleRecord Record(test::SongFixture& f, uint16_t k, uint8_t s = 0) {
  return *control::GetSampleRecord(f.p(), k, s);
}

// ---- which samples play ----

bool Played(const PlayedSet& set, uint16_t instrument, uint8_t sample = 0) {
  return set.test(instrument * kSamplesPerInstrument + sample);
}

TEST(PlayedSamples, TheOnesEventsOfListedPatternsName) {
  // Pattern 1 is not in the order list; instrument 3 plays only through a note without an
  // instrument on its channel; instrument 5 is named where the player finds none (so the
  // channel keeps 4); instrument 6 is never named.
  test::ModModule m;
  m.orders = {0, 2};
  const uint16_t c4 = test::ModPeriod("C-4");
  m.patterns = {test::ModPattern{{{0, 0, c4, 1}, {0, 1, 0, 3}, {4, 1, c4, 0}}},
                test::ModPattern{{{0, 0, c4, 2}}},
                test::ModPattern{{{0, 2, c4, 4}, {1, 2, c4, 40}}}};
  for (int i = 0; i < 6; ++i)
    m.samples.push_back(test::ModSample{.data = std::vector<int8_t>(64, 1)});
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const PlayedSet played = PlayedSamples(f.p().song, f.machine().memory);
  EXPECT_TRUE(Played(played, 0));
  EXPECT_FALSE(Played(played, 1));
  EXPECT_TRUE(Played(played, 2));
  EXPECT_TRUE(Played(played, 3));
  EXPECT_FALSE(Played(played, 4));
  EXPECT_FALSE(Played(played, 5));
  EXPECT_EQ(played.count(), 3u);
}

TEST(PlayedSamples, AnXmInstrumentPlaysTheSamplesItsKeymapGivesItsNotes) {
  // Instrument 1 maps notes below C-4 to sample 0, from C-4 on to sample 1, and no note to
  // sample 2. Channel 0 plays D-5 with it, then C-2 without naming it; channel 1 names it
  // alone after a G-4 of instrument 2 (the channel's last note picks the sample).
  test::XmModule m;
  m.channels = 2;
  m.patterns = {test::XmPattern{.rows = 8,
                                .events = {{0, 0, test::XmNote("D-5"), 1},
                                           {2, 0, test::XmNote("C-2"), 0},
                                           {0, 1, test::XmNote("G-4"), 2},
                                           {3, 1, 0, 1}}}};
  test::XmInstrument one;
  for (int s = 0; s < 3; ++s)
    one.samples.push_back(test::XmSample{.data = std::vector<int16_t>(32, 1)});
  for (size_t n = test::XmNote("C-4") - 1; n < one.keymap.size(); ++n) one.keymap[n] = 1;
  test::XmInstrument two;
  two.samples = {test::XmSample{.data = std::vector<int16_t>(32, 1)}};
  m.instruments = {one, two};
  test::SongFixture f;
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  const PlayedSet played = PlayedSamples(f.p().song, f.machine().memory);
  EXPECT_TRUE(Played(played, 0, 0));
  EXPECT_TRUE(Played(played, 0, 1));
  EXPECT_FALSE(Played(played, 0, 2));
  EXPECT_TRUE(Played(played, 1, 0));
  EXPECT_EQ(played.count(), 3u);
}

// ---- the placement ----

TEST(SamplePlacement, WithThePlayedPlacementEveryPlayedSampleHasItsPlace) {
  for (const test::CrowdedSong& song :
       {test::CrowdedMod(), test::CrowdedS3m(), test::CrowdedXm()}) {
    SCOPED_TRACE(song.format);
    {
      test::SongFixture all;
      ASSERT_EQ(all.Load(song.file, song.name), PlayerError::kLoaded);
      EXPECT_EQ(Record(all, 0).noPlace(), 0) << "in the file's order the unplayed one goes up";
      EXPECT_EQ(Record(all, song.samples - 1).noPlace(), 1) << "and the last played one has none";
    }
    test::SongFixture f;
    control::SetPlacePlayedSamples(f.p(), 1);
    ASSERT_EQ(f.Load(song.file, song.name), PlayerError::kLoaded);
    EXPECT_EQ(Record(f, 0).noPlace(), 1);
    std::vector<uint32_t> starts;
    for (uint16_t k = 1; k < song.samples; ++k) {
      const SampleRecord r = Record(f, k);
      ASSERT_EQ(r.noPlace(), 0) << k;
      for (const uint32_t other : starts)
        EXPECT_TRUE(r.sampleAddress() >= other + song.length + 1 ||
                    r.sampleAddress() + song.length + 1 <= other)
            << k;
      starts.push_back(r.sampleAddress());
      // The sample's own bytes, and its guard behind them.
      for (size_t i : {size_t{0}, size_t{1}, size_t{40000}, size_t{song.length - 1}})
        EXPECT_EQ(static_cast<int8_t>(
                      test::ReadSoundMemory(f.p(), r.sampleAddress() + static_cast<uint32_t>(i))),
                  test::CrowdedByte(i, k))
            << k << " at " << i;
      EXPECT_EQ(static_cast<int8_t>(test::ReadSoundMemory(f.p(), r.sampleAddress() + song.length)),
                test::CrowdedByte(song.length - 1, k))
          << k;
    }
    EXPECT_EQ(control::GetSoundMemoryUsed(f.p()), (song.samples - 1u) * (song.length + 1u));
  }
}

// Five 16-bit samples of 250000 bytes, all played: four banks hold four of them whole. The
// largest two go up as 8-bit and share the fourth bank.
TEST(SamplePlacement, WhenThePlayedOnesStillDoNotFitThe16BitOnesGoUpAs8Bit) {
  test::XmModule m;
  m.channels = 1;
  m.patterns = {test::XmPattern{.rows = 8}};
  const size_t frames[] = {125000, 125000, 125500, 125000, 126000};
  for (int k = 0; k < 5; ++k) {
    test::XmInstrument in;
    test::XmSample s{.sixteenBit = true};
    for (size_t i = 0; i < frames[k]; ++i)
      s.data.push_back(static_cast<int16_t>((i * 7919u + k) ^ (i >> 3)));
    in.samples = {s};
    m.instruments.push_back(in);
    m.patterns[0].events.push_back(test::XmEvent{static_cast<uint8_t>(k), 0, test::XmNote("C-4"),
                                                 static_cast<uint8_t>(k + 1)});
  }
  test::SongFixture all;
  ASSERT_EQ(all.Load(m), PlayerError::kLoaded);
  EXPECT_EQ(Record(all, 4).noPlace(), 1) << "in the file's order the last one finds no room";

  test::SongFixture f;
  control::SetPlacePlayedSamples(f.p(), 1);
  ASSERT_EQ(f.Load(m), PlayerError::kLoaded);
  for (uint16_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const SampleRecord r = Record(f, k);
    ASSERT_EQ(r.noPlace(), 0);
    const bool narrowed = k == 2 || k == 4;
    EXPECT_EQ(r.sampleWidth(), narrowed ? 2 : 1);
    EXPECT_EQ(r.playEnd(), narrowed ? frames[k] : 2 * frames[k]);
    const auto& data = m.instruments[k].samples[0].data;
    for (size_t i : {size_t{0}, size_t{1}, size_t{40000}, frames[k] - 1}) {
      if (narrowed) {
        EXPECT_EQ(static_cast<int8_t>(
                      test::ReadSoundMemory(f.p(), r.sampleAddress() + static_cast<uint32_t>(i))),
                  static_cast<int8_t>(data[i] >> 8))
            << i;
      } else {
        const uint32_t a = r.sampleAddress() + 2 * static_cast<uint32_t>(i);
        EXPECT_EQ(static_cast<int16_t>(test::ReadSoundMemory(f.p(), a) |
                                       (test::ReadSoundMemory(f.p(), a + 1) << 8)),
                  data[i])
            << i;
        EXPECT_EQ(r.sampleAddress() / 0x40000, (r.sampleAddress() + r.playEnd() + 1) / 0x40000);
      }
    }
  }
}

// A song whose samples all find room is placed as in the file's order, the unplayed ones too.
TEST(SamplePlacement, ASongWhoseSamplesAllFitIsPlacedAsInTheFilesOrder) {
  test::XmModule m;
  m.channels = 1;
  m.patterns = {test::XmPattern{.rows = 2, .events = {{0, 0, test::XmNote("C-4"), 2}}}};
  for (int k = 0; k < 3; ++k) {
    test::XmInstrument in;
    in.samples = {
        test::XmSample{.data = std::vector<int16_t>(1000 + 300 * k, 5), .sixteenBit = k == 1}};
    m.instruments.push_back(in);
  }
  test::SongFixture all, played;
  control::SetPlacePlayedSamples(played.p(), 1);
  ASSERT_EQ(all.Load(m), PlayerError::kLoaded);
  ASSERT_EQ(played.Load(m), PlayerError::kLoaded);
  for (uint16_t k = 0; k < 3; ++k) {
    EXPECT_EQ(Record(played, k).noPlace(), 0) << k;
    EXPECT_EQ(Record(played, k).sampleAddress(), Record(all, k).sampleAddress()) << k;
  }
  EXPECT_EQ(played.p().song.bankUsed, all.p().song.bankUsed);
}

// A 16-bit sample placed whole has a place, whatever the record's byte held before: here the
// record of an earlier song's sample that found none.
TEST(SamplePlacement, ASixteenBitSampleAfterASongWhoseSampleHadNoPlaceHasItsPlace) {
  const auto song = [](bool big) {
    test::XmModule m;
    m.channels = 1;
    m.patterns = {test::XmPattern{.rows = 1}};
    test::XmInstrument in;
    in.samples = {big ? test::XmSample{.data = std::vector<int16_t>(0x100001, 3)}
                      : test::XmSample{.data = std::vector<int16_t>(500, 3), .sixteenBit = true}};
    m.instruments = {in};
    return m;
  };
  test::SongFixture f;
  ASSERT_EQ(f.Load(song(true)), PlayerError::kLoaded);
  ASSERT_EQ(Record(f, 0).noPlace(), 1);
  control::ShutdownPlayer(f.p());
  ASSERT_EQ(f.Load(song(false)), PlayerError::kLoaded);
  EXPECT_EQ(Record(f, 0).sampleWidth(), 1);
  EXPECT_EQ(Record(f, 0).noPlace(), 0);
}

}  // namespace
}  // namespace player::load
