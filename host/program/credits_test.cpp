#include "host/program/credits.h"

#include <gtest/gtest.h>

namespace host {
namespace {

pc::ConsoleLine Line(std::string text, uint8_t attr) {
  const size_t n = text.size();
  return {std::move(text), std::vector<uint8_t>(n, attr)};
}

TEST(Credits, PlainTextInUtf8) {
  const std::vector<pc::ConsoleLine> lines = {Line("Music: J\x94rg", 0x1F), Line("", 0x1F),
                                              Line("x", 0x07), Line("", 0x07)};
  // The empty line the cursor rests on at the end is not part of the text.
  EXPECT_EQ(CreditsText(lines, false), "Music: Jörg\n\nx\n");
}

TEST(Credits, AttributeColoursAsSgr) {
  pc::ConsoleLine line = Line("ab", 0x1E);
  line.attributes[1] = 0xC7;  // blinking light grey on red
  EXPECT_EQ(CreditsText({line}, true),
            "\x1b[0;38;2;255;255;85;48;2;0;0;170ma"
            "\x1b[0;38;2;170;170;170;48;2;170;0;0;5mb\x1b[0m\n");
}

}  // namespace
}  // namespace host
