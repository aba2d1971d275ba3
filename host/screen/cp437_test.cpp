#include "host/screen/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace host {
namespace {

TEST(Cp437, MapsEveryCellToItsCharacter) {
  const std::pair<uint8_t, char32_t> samples[] = {
      {0x01, U'☺'}, {0x0E, U'♫'}, {0x1A, U'→'}, {0x41, U'A'},      {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0x9E, U'₧'}, {0xB0, U'░'}, {0xC9, U'╔'}, {0xDB, U'█'},      {0xE1, U'ß'}, {0xE6, U'µ'},
      {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, expected] : samples) EXPECT_EQ(kCp437[byte], expected) << int(byte);
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(kCp437[c], static_cast<char32_t>(c));
  // Every cell shows a different character, except that 0x00 is blank like the space.
  const std::set<char32_t> distinct(kCp437.begin(), kCp437.end());
  EXPECT_EQ(distinct.size(), 255u);
  EXPECT_EQ(kCp437[0x00], U' ');
}

TEST(Cp437, ConvertsToUtf8) {
  EXPECT_EQ(Cp437ToUtf8("Hi \xC9\xCD\xBB \x82t\xE9"), "Hi ╔═╗ étΘ");
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\x00\x03", 2)), " ♥");
  std::string s;
  AppendUtf8(s, U'\U0001F3B5');
  EXPECT_EQ(s, "\xF0\x9F\x8E\xB5");
}

}  // namespace
}  // namespace host
