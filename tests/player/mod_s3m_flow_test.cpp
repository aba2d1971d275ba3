// Song flow from MOD and S3M files through their loaders, the effect translation and the
// sequencer: the rows played before the song first loops, as the file's structure says.
#include <gtest/gtest.h>

#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "tests/support/mod_structure.h"
#include "tests/support/row_counter.h"
#include "tests/support/s3m_structure.h"
#include "tests/support/song_fixture.h"

namespace player {
namespace {

using test::ModCell;
using test::ModModule;
using test::ModPattern;
using test::S3mCommand;
using test::S3mEvent;
using test::S3mModule;
using test::S3mPattern;

struct Played {
  unsigned rows = 0, loops = 0;
};

// Loads the file onto a card on IRQ 7 and plays it until it first loops (or `limit` rows).
Played PlayUntilLoop(const std::vector<uint8_t>& file, unsigned limit) {
  pc::MachineConfig config;
  config.gusIrq = 7;
  test::SongFixture f(config);
  control::SetGusIrq(f.p(), 7);
  EXPECT_EQ(f.Load(file, "SONG.DAT"), control::PlayerError::kLoaded);
  control::StartPlayback(f.p(), 255, 36, 1);
  test::RowCounter counter(f.machine(), f.p(), 7);
  counter.RunUntilLoop(limit);
  return {counter.rows, counter.loops};
}

struct Case {
  const char* what;
  std::vector<uint8_t> file;
  uint32_t rows;
  uint8_t loops;
};

void ExpectRows(const Case& c, std::optional<test::SongWalk> walk) {
  SCOPED_TRACE(c.what);
  ASSERT_TRUE(walk.has_value());
  EXPECT_EQ(walk->rowsBeforeLoop, c.rows);
  const Played played = PlayUntilLoop(c.file, c.rows + 16);
  EXPECT_EQ(played.rows, c.rows);
  EXPECT_EQ(played.loops, c.loops);
}

ModModule Mod(std::vector<ModPattern> patterns, std::vector<uint8_t> orders) {
  ModModule m;
  m.orders = std::move(orders);
  m.patterns = std::move(patterns);
  // A note gives the song a channel to play.
  m.patterns[0].cells.push_back(ModCell{.channel = 3, .period = 428, .sample = 1});
  m.samples = {test::ModSample{.data = std::vector<int8_t>(256, 20)}};
  return m;
}

ModCell Fx(uint8_t row, uint8_t command, uint8_t param, uint8_t channel = 0) {
  return ModCell{.row = row, .channel = channel, .command = command, .param = param};
}

TEST(ModFlow, RowsBeforeTheFirstLoop) {
  ModModule beyondLength = Mod({ModPattern{}, ModPattern{}}, {0, 1});
  beyondLength.songLength = 1;
  const Case cases[] = {
      {"plain orders", BuildMod(Mod({ModPattern{}, ModPattern{}}, {0, 1, 0})), 192, 1},
      {"an entry beyond the song length", BuildMod(beyondLength), 64, 1},
      {"jump back", BuildMod(Mod({ModPattern{}, ModPattern{{Fx(2, 0xB, 0)}}}, {0, 1})), 66, 1},
      {"break to a row", BuildMod(Mod({ModPattern{{Fx(0, 0xD, 0x02)}}, ModPattern{}}, {0, 1})), 63,
       1},
      {"pattern loop", BuildMod(Mod({ModPattern{{Fx(1, 0xE, 0x60), Fx(2, 0xE, 0x62)}}}, {0})), 68,
       1},
      {"pattern delay", BuildMod(Mod({ModPattern{{Fx(0, 0xE, 0xE2)}}}, {0})), 66, 1},
      {"speed 0", BuildMod(Mod({ModPattern{{Fx(1, 0xF, 0)}}}, {0})), 1, 0xFF},
  };
  for (const Case& c : cases) ExpectRows(c, test::WalkModSong(c.file));
}

S3mModule S3m(std::vector<S3mPattern> patterns, std::vector<uint8_t> orders) {
  S3mModule m;
  m.orders = std::move(orders);
  m.patterns = std::move(patterns);
  m.patterns[0].events.push_back(S3mEvent{.channel = 3, .note = 0x40, .instrument = 1});
  m.instruments = {test::S3mSample{.data = std::vector<uint8_t>(256, 0xA0)}};
  return m;
}

S3mEvent Cmd(uint8_t row, char letter, uint8_t info, uint8_t channel = 0) {
  return S3mEvent{.row = row, .channel = channel, .command = S3mCommand(letter), .info = info};
}

TEST(S3mFlow, RowsBeforeTheFirstLoop) {
  S3mModule offChannel = S3m({S3mPattern{{Cmd(5, 'B', 0, 2)}}}, {0, 0xFF});
  offChannel.channelSettings[2] = 0x80;  // its jump is dropped with it
  const Case cases[] = {
      {"markers and the end", BuildS3m(S3m({S3mPattern{}, S3mPattern{}}, {0, 0xFE, 1, 0xFF, 0})),
       128, 1},
      {"a jump back past a marker",
       BuildS3m(S3m({S3mPattern{}, S3mPattern{}, S3mPattern{{Cmd(0, 'B', 1)}}}, {0, 0xFE, 1, 2})),
       128, 1},
      // Position 3 of the stored list is pattern 2, the second order the song keeps.
      {"a jump names a position of the stored list",
       BuildS3m(S3m({S3mPattern{{Cmd(0, 'B', 3)}}, S3mPattern{}, S3mPattern{}, S3mPattern{}},
                    {0, 0xFE, 1, 2, 3})),
       1 + 64 + 64, 1},
      {"break to a decimal row",
       BuildS3m(S3m({S3mPattern{{Cmd(0, 'C', 0x10)}}, S3mPattern{}}, {0, 1})), 55, 1},
      {"song-wide loop across channels",
       BuildS3m(S3m({S3mPattern{{Cmd(1, 'S', 0xB0), Cmd(3, 'S', 0xB2, 2)}}}, {0})), 70, 1},
      // S00 after SB1 is a loop start at row 5, by the channel's last info byte.
      {"a loop start from the load-time memory",
       BuildS3m(S3m({S3mPattern{{Cmd(1, 'S', 0xB0), Cmd(3, 'S', 0xB1), Cmd(5, 'S', 0x00),
                                 Cmd(7, 'S', 0xB1)}}},
                    {0})),
       70, 1},
      {"pattern delay", BuildS3m(S3m({S3mPattern{{Cmd(0, 'S', 0xE2)}}}, {0})), 66, 1},
      {"speed 0", BuildS3m(S3m({S3mPattern{{Cmd(1, 'A', 0)}}}, {0})), 1, 0xFF},
      {"a channel that is off", BuildS3m(offChannel), 64, 1},
  };
  for (const Case& c : cases) ExpectRows(c, test::WalkS3mSong(c.file));
}

}  // namespace
}  // namespace player
