#include "host/program/options.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct Case {
  std::vector<std::string_view> args;
  std::string diskDir;
  std::optional<std::string> keys;
  bool virtualTime;
  bool help;
  std::string errorStart;  // empty: understood
};

TEST(Options, ParsesTheTable) {
  const Case cases[] = {
      {{}, ".", std::nullopt, false, false, ""},
      {{"-C", "demo"}, "demo", std::nullopt, false, false, ""},
      {{"-Cdemo", "--virtual"}, "demo", std::nullopt, true, false, ""},
      {{"--keys", "wait 1s; Esc"}, ".", "wait 1s; Esc", false, false, ""},
      {{"--keys=PgDn", "-C", "a b"}, "a b", "PgDn", false, false, ""},
      {{"--help"}, ".", std::nullopt, false, true, ""},
      {{"--bogus"}, ".", std::nullopt, false, false, "unknown option '--bogus'"},
      {{"demo"}, "demo", std::nullopt, false, false, ""},  // the disk as the one operand
      {{"--virtual", "--", "-odd.zip"}, "-odd.zip", std::nullopt, true, false, ""},
      {{"a", "b"}, ".", std::nullopt, false, false, "the disk is named twice ('b')"},
      {{"-C", "a", "b"}, ".", std::nullopt, false, false, "the disk is named twice ('b')"},
      {{"-C", "a", "-C", "b"}, ".", std::nullopt, false, false, "the disk is named twice"},
      {{"-C"}, ".", std::nullopt, false, false, "option -C needs PATH"},
      {{"--virtual=yes"}, ".", std::nullopt, false, false, "option --virtual takes no value"},
  };
  for (const Case& c : cases) {
    const ParsedOptions r = ParseOptions(c.args);
    SCOPED_TRACE(c.args.empty() ? "(none)" : std::string(c.args[0]));
    EXPECT_EQ(r.error, c.errorStart);
    if (!c.errorStart.empty()) continue;
    EXPECT_EQ(r.options.diskDir, c.diskDir);
    EXPECT_EQ(r.options.keys, c.keys);
    EXPECT_EQ(r.options.virtualTime, c.virtualTime);
    EXPECT_EQ(r.options.help, c.help);
  }
}

TEST(Options, AudioAndRender) {
  auto r = ParseOptions({"--audio", "none", "--render=song.flac"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.audio, "none");
  EXPECT_EQ(r.options.render, "song.flac");
  EXPECT_EQ(ParseOptions({}).options.audio, "sdl");
  EXPECT_EQ(ParseOptions({"--audio=alsa"}).error, "option --audio takes sdl or none, not 'alsa'");
}

TEST(Options, ScreenOptions) {
  const ParsedOptions r =
      ParseOptions({"--video", "terminal", "--font=f.psf", "--narrow", "--scale", "3"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.video, "terminal");
  EXPECT_EQ(r.options.font, "f.psf");
  EXPECT_TRUE(r.options.narrow);
  EXPECT_EQ(r.options.scale, 3);
  EXPECT_EQ(ParseOptions({"--video=tv"}).error,
            "option --video takes window, terminal or none, not 'tv'");
  EXPECT_EQ(ParseOptions({"--scale", "12"}).error, "option --scale takes a number from 1 to 8");
}

TEST(Options, UsageNamesEveryOption) {
  const std::string usage = UsageText();
  for (const char* name : {"-C PATH", "[PATH]", "--keys SCRIPT", "--virtual", "--audio sdl|none",
                           "--render FILE", "--help", "--version"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace host
