// Song flow from XM files through the loader, the effect translation and the sequencer: the
// rows played before the song first loops, as the file's structure says.
#include <gtest/gtest.h>

#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "tests/support/row_counter.h"
#include "tests/support/song_fixture.h"
#include "tests/support/xm_structure.h"

namespace player {
namespace {

using test::XmEvent;
using test::XmModule;
using test::XmPattern;

XmModule Song(std::vector<XmPattern> patterns, std::vector<uint8_t> orders, uint16_t speed = 2) {
  XmModule m;
  m.speed = speed;
  m.patterns = std::move(patterns);
  m.orders = std::move(orders);
  test::XmInstrument i;
  i.samples = {test::XmSample{.data = test::SineWave(256, 32, 8000)}};
  m.instruments = {i};
  return m;
}

XmPattern Rows(uint16_t rows, std::vector<XmEvent> events = {}) {
  XmPattern p;
  p.rows = rows;
  p.events = std::move(events);
  p.storeEmptyRows = true;
  return p;
}

XmEvent Fx(uint8_t row, uint8_t type, uint8_t param, uint8_t channel = 0) {
  return XmEvent{.row = row, .channel = channel, .type = type, .param = param};
}

struct Played {
  unsigned rows = 0, loops = 0;
};

// Loads the file onto a card on IRQ 7 and plays it until it first loops (or `limit` rows).
Played PlayUntilLoop(const std::vector<uint8_t>& file, unsigned limit) {
  pc::MachineConfig config;
  config.gusIrq = 7;
  test::SongFixture f(config);
  control::SetGusIrq(f.p(), 7);
  EXPECT_EQ(f.Load(file), core::PlayerError::kLoaded);
  control::StartPlayback(f.p(), 255, 36, 1);
  test::RowCounter counter(f.machine(), f.p(), 7);
  counter.RunUntilLoop(limit);
  return {counter.rows, counter.loops};
}

TEST(XmFlow, RowsBeforeTheFirstLoop) {
  struct Case {
    const char* what;
    XmModule song;
    uint32_t rows;
    uint8_t loops;
  };
  const Case cases[] = {
      // A song without a single event has no channels to play: the note gives it one.
      {"plain orders", Song({Rows(4, {XmEvent{.note = 49, .instrument = 1}}), Rows(8)}, {0, 1, 0}),
       16, 1},
      {"jump back", Song({Rows(4), Rows(4, {Fx(2, 0xB, 0)})}, {0, 1}), 6, 1},
      {"jump forward", Song({Rows(4, {Fx(1, 0xB, 2)}), Rows(4), Rows(4)}, {0, 1, 2}), 6, 1},
      {"break to a row", Song({Rows(4, {Fx(0, 0xD, 0x02)}), Rows(4)}, {0, 1}), 3, 1},
      {"two breaks out of the last order", Song({Rows(4, {Fx(1, 0xD, 0), Fx(1, 0xD, 0, 1)})}, {0}),
       1, 2},
      {"jump and break",
       Song({Rows(4, {Fx(0, 0xD, 0x03), Fx(0, 0xB, 2, 1)}), Rows(4), Rows(4)}, {0, 1, 2}), 2, 1},
      {"pattern loop", Song({Rows(4, {Fx(1, 0xE, 0x60), Fx(2, 0xE, 0x62)})}, {0}), 8, 1},
      {"pattern delay", Song({Rows(2, {Fx(0, 0xE, 0xE2)})}, {0}), 4, 1},
      {"pattern delay at speed 1", Song({Rows(2, {Fx(0, 0xE, 0xE2)})}, {0}, 1), 2, 1},
      {"break under a pattern delay",
       Song({Rows(4), Rows(4, {Fx(0, 0xE, 0xE1), Fx(0, 0xD, 0x02, 1)}), Rows(4)}, {0, 1, 2}, 3),
       4 + 2 + 4, 1},
      {"speed 0", Song({Rows(4, {Fx(1, 0xF, 0)})}, {0}), 1, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = test::BuildXm(c.song);
    const auto walk = test::WalkXmSong(file);
    ASSERT_TRUE(walk.has_value());
    EXPECT_EQ(walk->rowsBeforeLoop, c.rows);

    const Played played = PlayUntilLoop(file, c.rows + 16);
    EXPECT_EQ(played.rows, c.rows);
    EXPECT_EQ(played.loops, c.loops);
  }
}

TEST(XmFlow, AnOrderNamingAPatternTheFileDoesNotHold) {
  const std::vector<uint8_t> file =
      test::BuildXm(Song({Rows(4, {XmEvent{.note = 49, .instrument = 1}})}, {0, 1}));
  EXPECT_EQ(test::WalkXmSong(file)->rowsBeforeLoop, 4u + 64);  // as FastTracker plays it
  EXPECT_EQ(test::WalkXmSong(file, 1)->rowsBeforeLoop, 4u + 1);
  EXPECT_FALSE(test::WalkXmSong(std::vector<uint8_t>(400, 0)).has_value());
  // The loader gives it 64 empty rows.
  EXPECT_EQ(PlayUntilLoop(file, 100).rows, 4u + 64);
}

}  // namespace
}  // namespace player
