#include "host/screen/terminal_keys.h"

#include <gtest/gtest.h>

#include "host/screen/key_layout.h"

namespace host {
namespace {

namespace k = pc::keys;

TEST(TerminalKeys, SequencesOfBothFamilies) {
  struct Case {
    std::string bytes;
    std::vector<pc::Key> want;
  };
  const Case cases[] = {
      {"\x1b[A\x1b[B", {k::kUp, k::kDown}},
      {"\x1bOA\x1bOB", {k::kUp, k::kDown}},
      {"\x1b[1~\x1b[4~", {k::kHome, k::kEnd}},
      {"\x1b[H\x1b[F", {k::kHome, k::kEnd}},
      {"\x1bOH\x1bOF", {k::kHome, k::kEnd}},
      {"\x1b[7~\x1b[8~", {k::kHome, k::kEnd}},
      {"\x1b[5~\x1b[6~", {k::kPageUp, k::kPageDown}},
      {"\x1b[1;5A", {k::kUp}},
      {"\x1b[2~\x1b[15~", {}},  // Insert and F5: nobody's
      {"\x1b[D\x1b[C\x1bOD\x1b[1;2C", {kLeftKey, kRightKey, kLeftKey, kRightKey}},
      {"\r \n", {k::kEnter, k::kSpace, k::kEnter}},
      {"aZ", {KeyForChar('a'), KeyForChar('Z')}},
      {"\t\x1b[Z", {kTabKey, kBackTabKey}},
  };
  for (const Case& c : cases) {
    TerminalKeyParser p;
    const TerminalInput in = p.Feed(c.bytes);
    EXPECT_EQ(in.keys, c.want) << c.bytes.substr(1);
    EXPECT_FALSE(in.interrupt);
    EXPECT_FALSE(p.pending());
  }
}

TEST(TerminalKeys, LoneEscapeWaitsForTheTimeout) {
  TerminalKeyParser p;
  EXPECT_TRUE(p.Feed("\x1b").keys.empty());
  EXPECT_TRUE(p.pending());
  // The rest of a sequence arriving later still makes one key.
  EXPECT_EQ(p.Feed("[6~").keys, std::vector<pc::Key>{k::kPageDown});
  EXPECT_TRUE(p.Feed("\x1b").keys.empty());
  EXPECT_EQ(p.Flush().keys, std::vector<pc::Key>{k::kEscape});
  EXPECT_FALSE(p.pending());
  EXPECT_EQ(p.Feed("\x1bq").keys, (std::vector<pc::Key>{k::kEscape, KeyForChar('q')}));
}

TEST(TerminalKeys, CtrlCInterrupts) {
  TerminalKeyParser p;
  const TerminalInput in = p.Feed("a\x03");
  EXPECT_TRUE(in.interrupt);
  EXPECT_EQ(in.keys, std::vector<pc::Key>{KeyForChar('a')});
}

TEST(TerminalKeys, CtrlZStops) {
  TerminalKeyParser p;
  const TerminalInput in = p.Feed(
      "\x1A"
      "b");
  EXPECT_TRUE(in.stop);
  EXPECT_FALSE(in.interrupt);
  EXPECT_EQ(in.keys, std::vector<pc::Key>{KeyForChar('b')});
  EXPECT_FALSE(p.Feed("c").stop);
}

}  // namespace
}  // namespace host
