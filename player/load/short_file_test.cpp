// Files shorter than the front end's header, and files cut short: a small S3M or XM loads
// whole; a cut file is a read error, or with the salvage option plays what it holds when it
// reaches its first pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "player/control/entry_points.h"
#include "player/control/runtime_control.h"
#include "player/load/records.h"
#include "tests/support/loaded_song.h"
#include "tests/support/song_fixture.h"
#include "tests/support/sound_memory.h"

namespace player::load {
namespace {

using core::PlayerError;
using test::XmNote;
using Bytes = std::vector<uint8_t>;

constexpr int8_t kLevel = 40;  // every sample byte of the fixtures
constexpr uint32_t kSampleBytes = 600;

uint16_t Le16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Two patterns (orders 0 1) with notes on rows 0 and 8, then 0, 16 and 32, and one sample.
test::XmModule SmallXm(uint32_t sampleBytes) {
  test::XmModule m;
  m.channels = 2;
  m.orders = {0, 1};
  m.padded = false;
  test::XmPattern first{.rows = 64};
  first.events = {{.row = 0, .note = XmNote("C-4"), .instrument = 1},
                  {.row = 8, .channel = 1, .note = XmNote("E-4"), .instrument = 1}};
  test::XmPattern second{.rows = 64};
  second.events = {{.row = 0, .note = XmNote("G-4"), .instrument = 1},
                   {.row = 16, .note = XmNote("C-5"), .instrument = 1},
                   {.row = 32, .channel = 1, .note = XmNote("D-5"), .instrument = 1}};
  m.patterns = {first, second};
  test::XmInstrument in{.name = "lead"};
  in.samples = {test::XmSample{.data = std::vector<int16_t>(sampleBytes, kLevel)}};
  m.instruments = {in};
  return m;
}

test::S3mModule SmallS3m(uint32_t sampleBytes) {
  test::S3mModule m;
  m.orders = {0, 1, 0xFF};
  m.padded = false;
  test::S3mPattern first, second;
  first.events = {{.row = 0, .note = 0x40, .instrument = 2},
                  {.row = 8, .channel = 1, .note = 0x44, .instrument = 2}};
  second.events = {{.row = 0, .note = 0x47, .instrument = 2},
                   {.row = 16, .note = 0x50, .instrument = 2},
                   {.row = 32, .channel = 1, .note = 0x52, .instrument = 2}};
  m.patterns = {first, second};
  // An AdLib instrument first: the player passes over it.
  m.instruments = {
      test::S3mSample{.type = 2, .name = "organ"},
      test::S3mSample{.data = Bytes(sampleBytes, static_cast<uint8_t>(0x80 + kLevel))}};
  return m;
}

test::ModModule SmallMod() {
  test::ModModule m;
  m.orders = {0, 1};
  test::ModPattern first, second;
  first.cells = {{.row = 0, .period = test::ModPeriod("C-4"), .sample = 1},
                 {.row = 8, .channel = 1, .period = test::ModPeriod("E-4"), .sample = 1}};
  second.cells = {{.row = 0, .period = test::ModPeriod("G-4"), .sample = 1},
                  {.row = 16, .period = test::ModPeriod("C-5"), .sample = 1},
                  {.row = 32, .channel = 1, .period = test::ModPeriod("D-5"), .sample = 1}};
  m.patterns = {first, second};
  m.samples = {test::ModSample{.data = std::vector<int8_t>(kSampleBytes, kLevel)}};
  return m;
}

// Where each fixture's patterns start in its file.
struct Layout {
  std::string name;
  Bytes file;
  size_t firstPattern, secondPattern;
  uint16_t instrument;  // the one with the sample, from 0
};

std::vector<Layout> Fixtures() {
  const Bytes xm = test::BuildXm(SmallXm(kSampleBytes));
  const uint32_t xmFirst = 60 + 276;
  const Bytes s3m = test::BuildS3m(SmallS3m(kSampleBytes));
  // The S3M's pattern parapointers follow 3 orders and 2 instrument pointers.
  const size_t pointers = 0x60 + 3 + 2 * 2;
  const Bytes mod = test::BuildMod(SmallMod());
  return {
      {"XM", xm, xmFirst, xmFirst + 9 + Le16(xm, xmFirst + 7), 0},
      {"S3M", s3m, Le16(s3m, pointers) * 16u, Le16(s3m, pointers + 2) * 16u, 1},
      {"MOD", mod, 1084, 1084 + 64 * 4 * 4, 0},
  };
}

std::string FileName(const std::string& format) {
  return "SONG." + format;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

TEST(SmallFiles, AnS3mOrXmShorterThanTheHeaderLoads) {
  const test::XmModule xm = SmallXm(32);
  const test::S3mModule s3m = SmallS3m(32);
  const struct {
    std::string format;
    Bytes file;
  } cases[] = {{"XM", test::BuildXm(xm)}, {"S3M", test::BuildS3m(s3m)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_LT(c.file.size(), 1084u);
    test::SongFixture f;
    ASSERT_EQ(f.Load(c.file, FileName(c.format)), PlayerError::kLoaded);
    EXPECT_EQ(control::GetModuleSize(f.p()), c.file.size());
    EXPECT_EQ(control::GetMissingBytes(f.p()), 0u);
    EXPECT_EQ(control::GetSongLength(f.p()), 2);
    EXPECT_EQ(test::Row(f, 1, 32, 1).note, 0x52);  // D-5 at the last event
  }
}

TEST(SmallFiles, AFileEndingInsideItsOwnHeaderIsCut) {
  const Bytes xm = test::BuildXm(SmallXm(32));
  const Bytes s3m = test::BuildS3m(SmallS3m(32));
  const Bytes mod = test::BuildMod(SmallMod());
  const struct {
    const char* what;
    std::string format;
    Bytes file;
    PlayerError result;
  } cases[] = {
      {"XM inside its order table", "XM", Cut(xm, 200), PlayerError::kReadError},
      {"XM inside the header's fields", "XM", Cut(xm, 70), PlayerError::kReadError},
      {"S3M inside its parapointers", "S3M", Cut(s3m, 0x60 + 4), PlayerError::kReadError},
      // Without the signature at 1080 nothing says it is a MOD.
      {"MOD before its signature", "MOD", Cut(mod, 1000), PlayerError::kUnknownFormat},
      {"MOD at its signature's end", "MOD", Cut(mod, 1084), PlayerError::kReadError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::SongFixture f;
    EXPECT_EQ(f.Load(c.file, FileName(c.format)), c.result);
    control::ShutdownPlayer(f.p());
  }
}

// Removing bytes from the end of a module: a read error by default; with the salvage option
// the song loads when the file reaches into its first pattern, with silence and empty rows
// for what is missing, and says how much that is.
TEST(CutFiles, SalvagedFromTheFirstPatternOnAndRefusedWithout) {
  for (const Layout& fixture : Fixtures()) {
    const size_t size = fixture.file.size();
    const struct {
      const char* what;
      size_t length;
      bool salvaged;
      bool secondPatternWhole;  // else its last notes are gone
    } cuts[] = {
        {"the last byte", size - 1, true, true},
        {"inside the second pattern", fixture.secondPattern + 2, true, false},
        {"one byte into the first pattern", fixture.firstPattern + 1, true, false},
        {"where the first pattern starts", fixture.firstPattern, false, false},
    };
    for (const auto& cut : cuts) {
      for (const bool salvage : {false, true}) {
        SCOPED_TRACE(fixture.name + ", cut " + cut.what + (salvage ? ", salvaged" : ""));
        test::SongFixture f;
        control::SetSalvage(f.p(), salvage ? 1 : 0);
        const PlayerError e = f.Load(Cut(fixture.file, cut.length), FileName(fixture.name));
        if (!salvage || !cut.salvaged) {
          EXPECT_EQ(e, PlayerError::kReadError);
          EXPECT_EQ(control::GetModuleSize(f.p()), 0u);
          control::ShutdownPlayer(f.p());
          continue;
        }
        ASSERT_EQ(e, PlayerError::kLoaded);
        // The XM's lengths follow each other: of what lies behind a cut header nothing is known.
        const bool known = fixture.name != "XM" || cut.secondPatternWhole;
        EXPECT_EQ(control::GetMissingBytes(f.p()) == size - cut.length, known);
        EXPECT_LE(control::GetMissingBytes(f.p()), size - cut.length);
        EXPECT_EQ(control::GetMissingText(f.p()),
                  known ? "ends " + std::to_string(size - cut.length) +
                              (size - cut.length == 1 ? " byte early" : " bytes early")
                        : "ends at least " + std::to_string(control::GetMissingBytes(f.p())) +
                              " bytes early");
        EXPECT_EQ(control::GetModuleSize(f.p()), cut.length);
        // The second pattern's last note, or an empty row where it was.
        const PatternEvent last = test::Row(f, 1, 32, 1);
        EXPECT_EQ(last.note != kNoteNone, cut.secondPatternWhole);
        if (!cut.secondPatternWhole) {
          EXPECT_EQ(last, PatternEvent{});
        }
        // The sample's bytes: the level the file holds, silence after the cut.
        const auto sample = control::GetSampleRecord(f.p(), fixture.instrument, 0);
        if (!sample) {
          EXPECT_EQ(fixture.name, "XM");  // its instrument lies behind the patterns
          EXPECT_FALSE(cut.secondPatternWhole);
          continue;
        }
        const uint32_t end = sample->sampleAddress() + sample->playEnd();
        const uint8_t lastByte = test::ReadSoundMemory(f.p(), end - 1);
        const uint8_t firstByte = test::ReadSoundMemory(f.p(), sample->sampleAddress());
        EXPECT_EQ(lastByte, 0);
        EXPECT_EQ(firstByte, cut.secondPatternWhole ? kLevel : 0);
      }
    }
  }
}

}  // namespace
}  // namespace player::load
