#include "host/screen/screen_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "host/screen/terminal_screen.h"
#include "host/screen/window_screen.h"

namespace host {

namespace {

constexpr int kPollMs = 4;  // well under a frame of 70 Hz

bool OnTerminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// One front end's loop: poll it, feed keys, until the foreground is done.
template <typename Screen>
void Show(Screen& screen, pc::Machine& machine, const std::atomic<bool>& done) {
  bool quitting = false;
  while (!done.load()) {
    auto in = screen.Poll(machine.vga, kPollMs);
    for (const pc::Key& k : in.keys) machine.keyboard.Push(k);
    bool quit = false;
    if constexpr (requires { in.closed; }) quit = in.closed;
    if constexpr (requires { in.quit; }) quit = in.quit;
    if (quit && !quitting) {
      quitting = true;
      machine.keyboard.Push(pc::keys::kEscape);
      machine.keyboard.SetInteractive(false);  // every later key read is Escape
    }
  }
}

}  // namespace

Video DefaultVideo(bool hasDisplay, bool onTerminal) {
  if (hasDisplay) return Video::kWindow;
  return onTerminal ? Video::kTerminal : Video::kNone;
}

Video DefaultVideo() {
  return DefaultVideo(Set("DISPLAY") || Set("WAYLAND_DISPLAY"), OnTerminal());
}

Video TerminalOrNone() {
  return DefaultVideo(false, OnTerminal());
}

std::optional<Video> VideoByName(std::string_view name) {
  if (name == "window") return Video::kWindow;
  if (name == "terminal") return Video::kTerminal;
  if (name == "none") return Video::kNone;
  return std::nullopt;
}

std::optional<std::string> RunOnScreen(pc::Machine& machine, const ScreenOptions& options,
                                       const std::function<void()>& foreground) {
  if (options.video == Video::kNone) {
    foreground();
    return std::nullopt;
  }
  WindowScreen window(options.font, options.narrow, options.scale);
  TerminalScreen terminal(STDIN_FILENO, STDOUT_FILENO);
  const auto error = options.video == Video::kWindow ? window.Open("musicdisk") : terminal.Open();
  if (error) return error;

  machine.keyboard.SetInteractive(true);
  std::atomic<bool> done = false;
  machine.BeginSharing();  // this thread shows what the machine's frames hold
  std::thread system([&] {
    foreground();
    done.store(true);
  });
  if (options.video == Video::kWindow) {
    Show(window, machine, done);
  } else {
    Show(terminal, machine, done);
  }
  system.join();
  machine.EndSharing();
  machine.keyboard.SetInteractive(false);
  terminal.Restore();
  return std::nullopt;
}

}  // namespace host
