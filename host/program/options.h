#pragma once
// The musicdisk command line. Adding an option is one field in Options and one line in the
// table in options.cpp.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Options {
  std::string diskDir = ".";          // -C PATH, or PATH alone: a folder, an archive, or inside one
  bool diskNamed = false;             // ... given on the command line
  std::optional<std::string> keys;    // --keys SCRIPT: a file holding the script, or the script
  bool virtualTime = false;           // --virtual
  std::string audio = "sdl";          // --audio sdl|none
  std::optional<std::string> render;  // --render FILE: WAV or FLAC, in virtual time
  std::string video;                  // --video window|terminal|none; empty: by what is there
  std::optional<std::string> font;    // --font FILE: a PSF font instead of the built-in one
  bool narrow = false;                // --narrow: 8-dot cells, 640 x 400
  int scale = 2;                      // --scale N: the window's pixels per screen pixel
  bool stats = false;                 // --stats: how a live run kept pace, at the end
  bool salvage = false;               // --salvage: play what a cut module file holds
  bool help = false;                  // --help
  bool version = false;               // --version
};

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

}  // namespace host
