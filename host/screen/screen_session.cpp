#include "host/screen/screen_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iterator>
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

// Escape now, and every later key read is Escape: no more keys come, the rest of a key script
// included.
void EscapeFromNowOn(pc::Keyboard& keyboard) {
  keyboard.Push(pc::keys::kEscape);
  keyboard.SetScript({});
  keyboard.SetInteractive(false);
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
      EscapeFromNowOn(machine.keyboard);
    }
  }
}

// With no screen to poll: a thread that turns the first of SIGINT, SIGTERM and SIGHUP into
// Escape, as the screens do. The handler may run on any thread: a lock-free atomic is what it
// may set and another thread read.
std::atomic<int> gEndSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

void OnEndSignal(int sig) {
  if (gEndSignal != 0) {
    signal(sig, SIG_DFL);
    raise(sig);  // the second: the signal's own end, once this handler returns
  }
  gEndSignal = sig;
}

class SignalWatch {
 public:
  explicit SignalWatch(pc::Machine& machine) : machine_(machine) {
    gEndSignal = 0;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      struct sigaction sa {};
      sa.sa_handler = OnEndSignal;
      sa.sa_flags = SA_RESTART;
      sigemptyset(&sa.sa_mask);
      sigaction(kSignals[i], nullptr, &saved_[i]);
      // A signal the program was started to ignore (nohup, a background job) stays ignored.
      if (saved_[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &sa, nullptr);
    }
    thread_ = std::thread([this] {
      while (!done_.load()) {
        if (gEndSignal != 0 && !told_) {
          told_ = true;
          EscapeFromNowOn(machine_.keyboard);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      }
    });
  }
  ~SignalWatch() {
    done_.store(true);
    thread_.join();
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  pc::Machine& machine_;
  struct sigaction saved_[3] = {};
  std::atomic<bool> done_ = false;
  bool told_ = false;
  std::thread thread_;
};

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
    std::optional<SignalWatch> watch;
    if (options.signalsAreEscape) watch.emplace(machine);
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
