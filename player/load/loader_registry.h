#pragma once
// The one list of format loaders. The front end asks each entry's probe, in the list's order,
// whether the header holds its signature, and runs the loader of the first that does with
// the format's preset. A probe that knows its format refuses what its loader would refuse of
// the header, and says why, so such a file is never handed to the next format. Adding a
// format is its loader's files (probe, loader, *_format.h with its preset) and one line in
// loader_registry.cpp.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "player/core/player_error.h"
#include "player/load/format_preset.h"
#include "player/load/song_model.h"
namespace player {
struct Player;
}

namespace player::load {

using HeaderBuffer = std::array<uint8_t, kHeaderBufferSize>;

enum class Probe : uint8_t {
  kNoMatch,   // not this format; ask the next entry
  kMatch,     // this format: run its loader
  kUnusable,  // this format, with values the player cannot play
};

struct ProbeResult {
  Probe probe = Probe::kNoMatch;
  uint16_t channelCount = 0;  // set by a signature that carries it (MOD)
  // The header bytes the loader takes: a file that ends before them is cut, and a probe
  // judges no value it does not hold.
  uint32_t headerNeeded = kHeaderBufferSize;
  // For an unusable file: the load's result and what makes the file unusable.
  core::PlayerError error = core::PlayerError::kUnknownFormat;
  std::string problem{};
};

struct LoaderEntry {
  Format format;
  const char* name;
  // `held` is how many bytes of the header buffer the file filled.
  ProbeResult (*probe)(const HeaderBuffer& header, uint32_t held);
  // Works on the open file and the header buffer; leaves its outcome in the error word.
  void (*load)(Player& p, const FormatPreset& preset);
  const FormatPreset* preset;
};

// The formats the player reads, in the order of recognition: MOD, S3M, XM.
std::span<const LoaderEntry> RegisteredLoaders();

// An unusable file's result: "an XM whose song length 0 is out of range (1 to 256)".
ProbeResult OutOfRange(std::string_view format, std::string_view what, uint32_t value,
                       std::string_view range);

}  // namespace player::load
