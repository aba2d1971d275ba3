#include "tests/support/xm_structure.h"

#include <gtest/gtest.h>

#include "tests/support/xm_builder.h"

namespace test {
namespace {

XmModule Song(std::vector<XmPattern> patterns, std::vector<uint8_t> orders, uint16_t speed = 2) {
  XmModule m;
  m.speed = speed;
  m.patterns = std::move(patterns);
  m.orders = std::move(orders);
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
  XmEvent e;
  e.row = row;
  e.channel = channel;
  e.type = type;
  e.param = param;
  return e;
}

TEST(XmStructure, WalksTheSongUntilItFirstLoops) {
  struct Case {
    const char* what;
    XmModule song;
    uint32_t rows;
    bool stopped;
  };
  const Case cases[] = {
      {"plain orders", Song({Rows(4), Rows(8)}, {0, 1, 0}), 16, false},
      {"jump back", Song({Rows(4), Rows(4, {Fx(2, 0xB, 0)})}, {0, 1}), 6, false},
      {"jump forward", Song({Rows(4, {Fx(1, 0xB, 2)}), Rows(4), Rows(4)}, {0, 1, 2}), 6, false},
      {"break to a row", Song({Rows(4, {Fx(0, 0xD, 0x02)}), Rows(4)}, {0, 1}), 3, false},
      {"break out of the last order", Song({Rows(4, {Fx(1, 0xD, 0)})}, {0}), 1, false},
      {"jump and break",
       Song({Rows(4, {Fx(0, 0xD, 0x03), Fx(0, 0xB, 2, 1)}), Rows(4), Rows(4)}, {0, 1, 2}), 2,
       false},
      {"pattern loop", Song({Rows(4, {Fx(1, 0xE, 0x60), Fx(2, 0xE, 0x62)})}, {0}), 8, false},
      {"pattern delay", Song({Rows(2, {Fx(0, 0xE, 0xE2)})}, {0}), 4, false},
      {"pattern delay at speed 1", Song({Rows(2, {Fx(0, 0xE, 0xE2)})}, {0}, 1), 2, false},
      {"speed 0", Song({Rows(4, {Fx(1, 0xF, 0)})}, {0}), 1, true},
  };
  for (const Case& c : cases) {
    const auto walk = WalkXmSong(BuildXm(c.song));
    ASSERT_TRUE(walk.has_value()) << c.what;
    EXPECT_EQ(walk->rowsBeforeLoop, c.rows) << c.what;
    EXPECT_EQ(walk->stopped, c.stopped) << c.what;
  }
  EXPECT_FALSE(WalkXmSong(std::vector<uint8_t>(400, 0)).has_value());

  // Two breaks out of the last order on one row count two loops.
  const auto twice = WalkXmSong(BuildXm(Song({Rows(4, {Fx(1, 0xD, 0), Fx(1, 0xD, 0, 1)})}, {0})));
  EXPECT_EQ(twice->loops, 2u);
  // An order naming a pattern the file does not hold.
  const std::vector<uint8_t> missing = BuildXm(Song({Rows(4)}, {0, 1}));
  EXPECT_EQ(WalkXmSong(missing)->rowsBeforeLoop, 4u + 64);
  EXPECT_EQ(WalkXmSong(missing, 1)->rowsBeforeLoop, 4u + 1);
}

}  // namespace
}  // namespace test
