#include "host/program/say.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(Printable, NothingCanSteerTheTerminal) {
  const struct {
    std::string text;
    Origin origin;
    std::string shown;
  } cases[] = {
      {"SONG.XM", Origin::kDisk, "SONG.XM"},
      {"MUSIC\\SONG.XM", Origin::kDisk, "MUSIC\\SONG.XM"},
      // The alternate screen and a hidden cursor (CSI), a window title (OSC ended by BEL).
      {"\x1b[?1049h\x1b[?25l", Origin::kDisk, "\\x1B[?1049h\\x1B[?25l"},
      {"\x1b]0;owned\x07", Origin::kDisk, "\\x1B]0;owned\\x07"},
      {"tab\there\r\n", Origin::kHost, "tab\\x09here\\x0D\\x0A"},
      {"del\x7f", Origin::kHost, "del\\x7F"},
      // A disk's bytes from 0x80 are its code page's: 0x9B (the 8-bit CSI) is a cent sign.
      {"J\x94rg \x9b[2J", Origin::kDisk, "J\xc3\xb6rg \xc2\xa2[2J"},
      // The host's UTF-8 stays, but not a C1 control written in it, nor a stray byte.
      {"J\xc3\xb6rg", Origin::kHost, "J\xc3\xb6rg"},
      {"\xc2\x9b[2J", Origin::kHost, "\\xC2\\x9B[2J"},
      {"\x9b[2J", Origin::kHost, "\\x9B[2J"},
      {"cut \xe2\x82", Origin::kHost, "cut \\xE2\\x82"},
      {"\xed\xa0\x80", Origin::kHost, "\\xED\\xA0\\x80"},  // a surrogate
      {"\xe2\x82\xac \xf0\x9f\x8e\xb5", Origin::kHost, "\xe2\x82\xac \xf0\x9f\x8e\xb5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(Printable(c.text, c.origin), c.shown);
  }
}

}  // namespace
}  // namespace host
