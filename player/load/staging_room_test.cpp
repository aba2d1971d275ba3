// Loads with free memory starting just below the staging buffer: whichever part of the song
// is the first not to fit below paragraph 0x9000, the load ends with code 3 or loads, and the
// DOS memory arena comes out whole, also when a block of the song ends right at 0x9000 and
// the next one would start behind the staging buffer's first paragraph.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos/dos.h"
#include "player/control/entry_points.h"
#include "player/load/song_model.h"
#include "tests/support/song_fixture.h"

namespace player::load {
namespace {

using core::PlayerError;

std::vector<int8_t> Wave(size_t n) {
  std::vector<int8_t> w(n);
  for (size_t i = 0; i < n; ++i) w[i] = static_cast<int8_t>(i * 5);
  return w;
}

std::vector<uint8_t> Mod() {
  test::ModModule m;
  m.orders = {0, 1};
  m.patterns = {test::ModPattern{{{.row = 0, .period = 428, .sample = 1}}},
                test::ModPattern{{{.row = 3, .channel = 2, .period = 214, .sample = 2}}}};
  m.samples = {test::ModSample{.data = Wave(600)}, test::ModSample{.data = Wave(200)}};
  return test::BuildMod(m);
}

std::vector<uint8_t> S3m() {
  test::S3mModule m;
  m.orders = {0, 1, 0xFF};
  m.patterns = {test::S3mPattern{{{.note = 0x40, .instrument = 1}}},
                test::S3mPattern{{{.row = 5, .channel = 1, .note = 0x52, .instrument = 2}}}};
  m.instruments = {test::S3mSample{.data = std::vector<uint8_t>(700, 0x80)},
                   test::S3mSample{.data = std::vector<uint8_t>(300, 0x40)}};
  return test::BuildS3m(m);
}

std::vector<uint8_t> Xm() {
  test::XmModule m;
  m.orders = {0, 1};
  m.patterns = {test::XmPattern{.events = {{.note = 49, .instrument = 1}}},
                test::XmPattern{.rows = 16, .events = {{.row = 2, .note = 61, .instrument = 1}}}};
  test::XmInstrument a{.name = "a"};
  a.samples = {test::XmSample{.data = std::vector<int16_t>(900, 7)}};
  m.instruments = {a, a};
  return test::BuildXm(m);
}

// Takes memory away so that free memory starts at paragraph `start`.
void FreeMemoryFrom(pc::Dos& dos, uint16_t start) {
  const auto probe = dos.Allocate(0xFFFF);
  const auto all = dos.Allocate(probe.largest);
  ASSERT_TRUE(all.ok());
  dos.Free(all.segment);
  // The free block behind the filler starts one paragraph behind the filler's end (its MCB).
  ASSERT_TRUE(dos.Allocate(static_cast<uint16_t>(start - 1 - all.segment)).ok());
}

TEST(StagingRoom, EveryStartNearTheStagingBufferLoadsOrRunsOutAndKeepsTheArena) {
  struct Format {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Format formats[] = {{"SONG.MOD", Mod()}, {"SONG.S3M", S3m()}, {"SONG.XM", Xm()}};
  for (const Format& format : formats) {
    int loaded = 0, outOfMemory = 0;
    for (uint16_t start = kStagingSegment - 0x60; start <= kStagingSegment + 2; ++start) {
      for (const bool upload : {true, false}) {
        SCOPED_TRACE(std::string(format.name) + " from paragraph " + std::to_string(start) +
                     (upload ? "" : " without upload"));
        test::SongFixture f;
        f.disk.Write(format.name, format.bytes);
        pc::Dos& dos = f.machine().dos;
        FreeMemoryFrom(dos, start);
        const uint16_t freeBefore = dos.Allocate(0xFFFF).largest;
        const PlayerError e = upload ? control::LoadModule(f.p(), format.name, 0, 0)
                                     : control::LoadModuleNoUpload(f.p(), format.name, 0, 0);
        EXPECT_TRUE(e == PlayerError::kLoaded || e == PlayerError::kNotEnoughMemory)
            << static_cast<int>(e);
        (e == PlayerError::kLoaded ? loaded : outOfMemory)++;
        control::ShutdownPlayer(f.p());
        const auto after = dos.Allocate(0xFFFF);
        EXPECT_EQ(after.error, pc::dos_error::kInsufficientMemory);  // not a damaged chain
        EXPECT_EQ(after.largest, freeBefore);
      }
    }
    // Both sides of the limit were reached.
    EXPECT_GT(loaded, 0) << format.name;
    EXPECT_GT(outOfMemory, 0) << format.name;
  }
}

}  // namespace
}  // namespace player::load
