#pragma once
// Live play of a list of songs: each through the sound device (or the wall-clock pacer), with
// the display in this terminal and keys to steer it; each song once through (and --loop times
// more), then the next.
#include <string>
#include <vector>

#include "tools/modplay/modplay_options.h"

namespace modplay {

// Plays the songs live until the list ends, q, Escape, Ctrl-C or a signal (without a
// terminal: each song once through, then the next); `notes` are the playlist's to show.
// Returns 0 when every song loaded, else the load code of the first that did not.
int PlayLive(const Options& options, const std::vector<std::string>& songs,
             const std::vector<std::string>& notes, const std::vector<std::string>& environment);

}  // namespace modplay
