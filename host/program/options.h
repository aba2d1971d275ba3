#pragma once
// The musicdisk command line. Adding an option is one field in Options and one line in the
// table in options.cpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/program/option_table.h"
#include "host/video/picture.h"
#include "pc/time.h"

namespace host {

struct Options {
  std::string diskDir = ".";          // -C PATH, or PATH alone: a folder, an archive, or inside one
  bool diskNamed = false;             // ... given on the command line
  std::optional<std::string> keys;    // --keys SCRIPT: a file holding the script, or the script
  bool virtualTime = false;           // --virtual
  std::string audio = "sdl";          // --audio sdl|none
  std::optional<std::string> render;  // --render FILE: sound, video or a picture, in virtual time
  uint32_t fps = 0;                   // --fps N: a video's frames a second; 0: the adapter's
  std::optional<PictureSize> videoSize;  // --video-size WxH
  std::optional<pc::Time> at;            // --at SECONDS: the moment a picture shows
  std::string video;                     // --video window|terminal|none; empty: by what is there
  std::optional<std::string> font;       // --font FILE: a PSF font instead of the built-in one
  bool narrow = false;                   // --narrow: 8-dot cells, 640 x 400
  int scale = 2;                         // --scale N: the window's pixels per screen pixel
  bool stats = false;                    // --stats: how a live run kept pace, at the end
  bool salvage = false;                  // --salvage: play what a cut module file holds
  uint8_t placePlayedSamples = 0;        // --placement all|played: 1 played
  uint8_t modClock = 0;                  // --mod-clock pc|pal|ntsc: player::core::kModClock...
  std::optional<int32_t> gain;           // --gain DB: the machine's output factor
  bool normalize = false;                // --normalize: a render's peak at -1 dBFS
  bool help = false;                     // --help
  bool version = false;                  // --version
};

// What a --render file holds, by its name's ending (kNone: an ending of none of them).
enum class RenderKind { kNone, kSound, kVideo, kPicture };
RenderKind RenderKindFor(std::string_view path);

// The keys of a --render run without --keys: the disk plays a minute, then Escape.
inline constexpr const char* kRenderKeys = "wait 60s; Esc";

// Exit code for a command line that cannot be used (EX_USAGE); 2 is taken by "file not
// found" of the fatal input/output stop.
inline constexpr int kUsageExitCode = 64;

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was understood
};

ParsedOptions ParseOptions(const std::vector<std::string_view>& args);  // without argv[0]
std::string UsageText();
// The options, as --help and the shell completions name them.
std::span<const OptionRow<Options>> OptionTable();

}  // namespace host
