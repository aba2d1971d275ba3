#pragma once
// The modplay command line: one field per option in Options, one line per option in the
// table in modplay_options.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/program/option_table.h"

namespace modplay {

enum class Mode { kPlay, kInfo, kTimeline, kTrace, kRender };

// Every pass of a song after the first, for ever.
inline constexpr uint32_t kLoopForever = UINT32_MAX;

struct Options {
  Mode mode = Mode::kPlay;
  std::vector<std::string> files;     // the command line's files, folders and archives
  std::string file;                   // the one module a session plays
  std::optional<std::string> render;  // --render OUT.wav|OUT.flac|FOLDER/
  std::optional<std::string> stems;   // --stems FOLDER: one WAV per channel beside the render
  uint32_t seconds = 600;             // --seconds N: the most a render, timeline or trace runs
  std::string audio = "sdl";          // --audio sdl|none
  uint32_t rate = 44100;              // --rate N: the mixing rate of renders and silent play
  bool pit = false;                   // --pit: the interval timer instead of the card's timer
  uint8_t amplify = 255;              // --amplify N: 0..50, or auto (255)
  int8_t separation = 36;             // --separation N: -64..64
  uint8_t solo = 0;                   // --solo N: channel N (1..32) alone, 0 all channels
  bool strict = false;                // --strict: a cut file is a read error, not played
  uint8_t placePlayedSamples = 1;     // --placement all|played: 0 all, 1 played
  uint8_t modClock = 0;               // --mod-clock pc|pal|ntsc: player::core::kModClock...
  std::optional<int32_t> gain;        // --gain DB: the machine's output factor
  bool normalize = false;             // --normalize: a render's peak at -1 dBFS
  uint32_t loop = 0;                  // --loop N|inf: passes after the first (kLoopForever)
  bool shuffle = false;               // --shuffle: the songs in random order
  std::optional<uint64_t> seed;       // --seed N: the order --shuffle takes
  uint64_t startNanos = 0;            // --start SECONDS: where each song starts playing
  bool stats = false;                 // --stats: how long starts, lengths and seeks took
  bool help = false;
  bool version = false;
};

// Exit code for a command line that cannot be used (EX_USAGE).
inline constexpr int kUsageExitCode = 64;

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was understood
};

ParsedOptions ParseOptions(const std::vector<std::string_view>& args);  // without argv[0]
std::string UsageText();
// The options, as --help and the shell completions name them.
std::span<const host::OptionRow<Options>> OptionTable();

}  // namespace modplay
