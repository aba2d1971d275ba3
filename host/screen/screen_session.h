#pragma once
// Runs the system on a live screen: its foreground (the main line and the viewer) on a thread
// of its own, while this thread shows the adapter's frames in a window or a terminal and
// feeds the keyboard. Closing the window, Ctrl-C or a signal counts as Escape, and from then
// on every key the program waits for reads as Escape. Who advances time (sound device,
// pacer, virtual) is set up before and is not this one's business.
#include <functional>
#include <optional>
#include <string>

#include "host/screen/font.h"
#include "pc/machine/machine.h"

namespace host {

enum class Video { kWindow, kTerminal, kNone };

// What to use when the command line does not say: a window when a display is there, else
// the terminal when there is one, else nothing.
Video DefaultVideo(bool hasDisplay, bool onTerminal);
// From the environment and the standard streams.
Video DefaultVideo();
// The choice when there is no window: the terminal when there is one, else nothing.
Video TerminalOrNone();
std::optional<Video> VideoByName(std::string_view name);

struct ScreenOptions {
  Video video = Video::kNone;
  Font font = BuiltinFont();
  bool narrow = false;
  int scale = 2;
  // Without a screen, SIGINT, SIGTERM and SIGHUP count as Escape all the same (a second one
  // ends the program at once). Not for a render, whose file has its own ending.
  bool signalsAreEscape = false;
};

// Returns a message when the screen cannot be opened (the foreground has not run then).
std::optional<std::string> RunOnScreen(pc::Machine& machine, const ScreenOptions& options,
                                       const std::function<void()>& foreground);

}  // namespace host
