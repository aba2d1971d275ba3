#include "host/program/options.h"

#include <gtest/gtest.h>

#include "host/sound/gain.h"
#include "player/core/host_options.h"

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

// The player's host options: which samples go up, the clock of a MOD's periods.
TEST(Options, PlacementAndModClock) {
  EXPECT_EQ(ParseOptions({}).options.placePlayedSamples, 0);
  EXPECT_EQ(ParseOptions({}).options.modClock, player::core::kModClockPc);
  const ParsedOptions r = ParseOptions({"--placement", "played", "--mod-clock=ntsc"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.placePlayedSamples, 1);
  EXPECT_EQ(r.options.modClock, player::core::kModClockNtsc);
  EXPECT_EQ(ParseOptions({"--mod-clock", "pal"}).options.modClock, player::core::kModClockPal);
  EXPECT_EQ(ParseOptions({"--placement", "played", "--placement=all"}).options.placePlayedSamples,
            0);
  EXPECT_EQ(ParseOptions({"--placement", "some"}).error,
            "option --placement takes all or played, not 'some'");
  EXPECT_EQ(ParseOptions({"--mod-clock=amiga"}).error,
            "option --mod-clock takes pc, pal or ntsc, not 'amiga'");
}

// What belongs to videos and pictures, and what each kind of render refuses.
TEST(Options, VideoAndPictureOptions) {
  ParsedOptions r = ParseOptions({"--render", "a.MP4", "--fps", "30", "--video-size=1440x1080"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.fps, 30u);
  EXPECT_EQ(r.options.videoSize, (PictureSize{1440, 1080}));
  r = ParseOptions({"--render", "a.png", "--at", "2.5"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.at, pc::Millis(2500));
  EXPECT_EQ(ParseOptions({"--render", "a.png", "--at", "6"}).options.at, pc::Millis(6000));
  EXPECT_EQ(ParseOptions({"--render", "a.png", "--at", "0.000000001"}).options.at, 1u);
  EXPECT_EQ(RenderKindFor("a.webm"), RenderKind::kVideo);
  EXPECT_EQ(RenderKindFor("a.Flac"), RenderKind::kSound);
  EXPECT_EQ(RenderKindFor("a.PNG"), RenderKind::kPicture);
  EXPECT_EQ(RenderKindFor("a.avi"), RenderKind::kNone);
  struct Refused {
    std::vector<std::string_view> args;
    std::string error;
  };
  const Refused refused[] = {
      {{"--render", "a.mp4", "--fps", "25"}, "option --fps takes 70, 60, 50 or 30, not '25'"},
      {{"--render", "a.wav", "--fps", "30"},
       "option --fps is for a video (--render FILE.mp4, .mkv or .webm)"},
      {{"--render", "a.png", "--at", "1", "--fps", "30"},
       "option --fps is for a video (--render FILE.mp4, .mkv or .webm)"},
      {{"--render", "a.flac", "--video-size", "800x600"},
       "option --video-size is for a video or a picture (--render FILE.mp4, .mkv, .webm or "
       ".png)"},
      {{"--render", "a.mkv", "--at", "3"}, "option --at is for a picture (--render FILE.png)"},
      {{"--render", "a.png"}, "a picture shows one moment: say which with --at SECONDS"},
      {{"--fps", "30"}, "options --fps, --video-size and --at are for --render"},
      {{"--render", "a.avi"},
       "cannot tell the render's format from its name a.avi (use .wav, .flac, .mp4, .mkv, .webm "
       "or .png)"},
  };
  for (const Refused& c : refused) EXPECT_EQ(ParseOptions(c.args).error, c.error) << c.args[1];
  for (const char* at : {"", "x", "-1", "1.", "1.0000000001", "2e3", "1,5"})
    EXPECT_EQ(ParseOptions({"--render", "a.png", "--at", at}).error,
              "option --at takes seconds, e.g. 6 or 2.5, not '" + std::string(at) + "'")
        << at;
  for (const char* size : {"1440", "1441x800", "100x100", "8000x800", "x800", "1440x800x2"})
    EXPECT_NE(ParseOptions({"--render", "a.mp4", "--video-size", size})
                  .error.find("option --video-size takes WIDTHxHEIGHT"),
              std::string::npos)
        << size;
}

// The level: a gain live or in any render with sound, normalizing in a render only.
TEST(Options, GainAndNormalize) {
  ParsedOptions r = ParseOptions({"--gain", "-6"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.gain, GainFactor(-6));
  r = ParseOptions({"--gain=12.5", "--render", "a.mp4"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.gain, GainFactor(12.5));
  EXPECT_FALSE(ParseOptions({}).options.gain);
  r = ParseOptions({"--normalize", "--render", "a.wav"});
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.options.normalize);
  EXPECT_EQ(ParseOptions({"--normalize", "--render", "a.webm"}).error, "");
  struct Refused {
    std::vector<std::string_view> args;
    std::string error;
  };
  const Refused refused[] = {
      {{"--gain", "loud"}, "option --gain takes decibels from -40 to 40, not 'loud'"},
      {{"--gain", "41"}, "option --gain takes decibels from -40 to 40, not '41'"},
      {{"--normalize"}, "option --normalize is for --render (a sound file or a video)"},
      {{"--normalize", "--gain", "3", "--render", "a.wav"},
       "options --gain and --normalize do not go together (--normalize finds the gain)"},
      {{"--render", "a.png", "--at", "1", "--normalize"},
       "a picture has no sound: --gain and --normalize are for a sound file or a video"},
      {{"--render", "a.png", "--at", "1", "--gain", "3"},
       "a picture has no sound: --gain and --normalize are for a sound file or a video"},
  };
  for (const Refused& c : refused) EXPECT_EQ(ParseOptions(c.args).error, c.error) << c.args[0];
}

TEST(Options, UsageNamesEveryOption) {
  const std::string usage = UsageText();
  for (const char* name : {"-C PATH", "[PATH]", "--keys SCRIPT", "--virtual", "--audio sdl|none",
                           "--render FILE", "--fps N", "--video-size WxH", "--at SECONDS",
                           "--gain DB", "--normalize", "--help", "--version"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace host
