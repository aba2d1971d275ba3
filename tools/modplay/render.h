#pragma once
// Renders in virtual time: a song into a sink, a song into a file of its own, and a song's
// stems (each channel that plays, alone).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "tools/modplay/modplay_options.h"
#include "tools/modplay/session.h"

namespace modplay {

// A loaded and started song into `to`, from --start to its end (after --loop passes more) or
// the time limit. A sink that ends the render throws host::RenderStopped through this.
struct SongRendered {
  uint64_t frames = 0;
  bool ended = true;  // false: the time limit came first
};
SongRendered RenderSong(Session& session, pc::AudioSink& to);

// The options' song (options.file) loaded, started and rendered into a file of its own,
// saying what went wrong; the card's output takes `heardVoices` only. With --normalize the
// song is played through once first for its loudest sample. `code` is the exit code of a
// failure; `stopped` says the run must end (the file cannot be written, or a signal came);
// `gain` the gain the render took.
struct RenderedFile {
  int code = 0;
  bool stopped = false;
  double seconds = 0;
  bool ended = true;
  std::optional<int32_t> gain = std::nullopt;
};
RenderedFile RenderToFile(const Options& options, const std::string& path,
                          const Tell& tell = SayOnStderr, uint32_t heardVoices = ~uint32_t{0});

// The options for the render of a song: with --normalize, the gain that puts the song's
// loudest sample at -1 dBFS (the song played through silently to find it) in place of
// --normalize, and what to say of it once the song has loaded.
struct Level {
  Options options;
  std::string said;
};
Level LevelFor(const Options& options);

// The channels (from 0) with a note anywhere in the song's order list.
std::vector<uint16_t> ChannelsThatPlay(const player::Player& p);

// One WAV file per channel that plays, each channel alone with the song's own channel count
// and amplification and the mix's gain (the song played whole, the card's output taking the
// channel's voice alone), into `folder` as NAME.chNN.wav; `taken` holds the names earlier
// songs of the run took. Returns 0, or the exit code that ends the run.
int RenderStems(const Options& options, const std::string& folder, std::set<std::string>& taken);

}  // namespace modplay
