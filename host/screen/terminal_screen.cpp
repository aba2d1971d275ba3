#include "host/screen/terminal_screen.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/screen/cp437.h"
#include "host/screen/frame_render.h"

namespace host {

namespace {

constexpr int kLoneEscapeMs = 40;
constexpr const char* kEnter = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr const char* kLeave = "\x1b[0m\x1b[?25h\x1b[?1049l";

// Signal handlers can only reach process-wide state: the request to end, a resize, and what
// the terminal looked like, to put it back if a second signal finds the program still running
// or the program dies.
volatile std::sig_atomic_t gSignalled = 0;
volatile std::sig_atomic_t gResized = 0;
// Lock-free atomics, since these handlers may run on any thread of the program.
std::atomic<int> gStopAsked = 0;  // SIGTSTP: give the terminal back, then stop
std::atomic<int> gContinued = 0;  // SIGCONT: take it again
int gRestoreFd = -1;
int gRestoreOutFd = -1;
termios gRestoreMode{};

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
// An unexpected end: a fault, an abort (an exception that nothing caught ends so), a quit.
constexpr int kDeathSignals[] = {SIGSEGV, SIGABRT, SIGQUIT, SIGBUS, SIGFPE, SIGILL};

void PutBack() {
  if (gRestoreFd < 0) return;
  tcsetattr(gRestoreFd, TCSAFLUSH, &gRestoreMode);
  [[maybe_unused]] const auto n = write(gRestoreOutFd, kLeave, std::strlen(kLeave));
}

void OnSignal(int sig) {
  if (gSignalled != 0 && gRestoreFd >= 0) {
    PutBack();
    _exit(128 + sig);
  }
  gSignalled = 1;
}

void OnResize(int) {
  gResized = 1;
}

void OnStopAsked(int) {
  gStopAsked = 1;
}

void OnContinued(int) {
  gContinued = 1;
}

// The terminal back as it was, then the signal's own way of dying (the handler was reset on
// entry, and the raised signal waits until it returns).
void OnDeath(int sig) {
  PutBack();
  gRestoreFd = -1;
  raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags = 0) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// The one line shown while the terminal is too small, cut to its width.
std::string SmallNotice(int columns, int rows) {
  std::string text = "musicdisk: the terminal is " + std::to_string(columns) + "x" +
                     std::to_string(rows) + "; the screen needs 80x25 (the music goes on)";
  if (columns > 0 && text.size() > static_cast<size_t>(columns)) text.resize(columns);
  return "\x1b[0m\x1b[2J\x1b[H" + text;
}

void AppendRgb(std::string& out, uint32_t rgb) {
  out += std::to_string((rgb >> 16) & 0xFF);
  out += ';';
  out += std::to_string((rgb >> 8) & 0xFF);
  out += ';';
  out += std::to_string(rgb & 0xFF);
}

}  // namespace

std::string TerminalUpdate(const pc::Frame& frame, std::vector<TerminalCell>& shown) {
  const size_t count = pc::kTextColumns * pc::kTextRows;
  const bool all = shown.size() != count;
  if (all) shown.assign(count, TerminalCell{});
  const std::array<uint32_t, 16> colours = TextColours(frame);
  std::string out;
  int cursor = -1;  // cell the terminal's cursor is at, if known
  uint32_t fg = ~0u, bg = ~0u;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t cell = frame.cells[i];
    const CellColours c = ColoursOf(frame, static_cast<uint8_t>(cell >> 8));
    const TerminalCell look{static_cast<uint8_t>(cell & 0xFF), colours[c.foreground],
                            colours[c.background]};
    if (!all && shown[i] == look) continue;
    shown[i] = look;
    if (cursor != static_cast<int>(i) || i % pc::kTextColumns == 0) {
      out += "\x1b[" + std::to_string(i / pc::kTextColumns + 1) + ";" +
             std::to_string(i % pc::kTextColumns + 1) + "H";
    }
    if (look.foreground != fg) {
      out += "\x1b[38;2;";
      AppendRgb(out, look.foreground);
      out += 'm';
      fg = look.foreground;
    }
    if (look.background != bg) {
      out += "\x1b[48;2;";
      AppendRgb(out, look.background);
      out += 'm';
      bg = look.background;
    }
    AppendUtf8(out, kCp437[look.character]);
    cursor = static_cast<int>(i) + 1;
  }
  return out;
}

std::optional<std::string> TerminalScreen::Open() {
  if (!isatty(in_) || !isatty(out_)) return "musicdisk: --video terminal needs a terminal";
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 &&
      (ws.ws_col < pc::kTextColumns || ws.ws_row < pc::kTextRows)) {
    return "musicdisk: the terminal is " + std::to_string(ws.ws_col) + "x" +
           std::to_string(ws.ws_row) +
           "; the screen needs at least 80x25 (enlarge it, or use --video none)";
  }
  if (tcgetattr(in_, &saved_) != 0) return "musicdisk: cannot read the terminal's settings";
  if (!MakeRaw()) return "musicdisk: cannot set the terminal to raw mode";
  gRestoreFd = in_;
  gRestoreOutFd = out_;
  gRestoreMode = saved_;
  gSignalled = 0;
  gResized = 0;
  for (int sig : kEndSignals) Handle(sig, OnSignal);
  for (int sig : kDeathSignals) Handle(sig, OnDeath, SA_RESETHAND);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  gStopAsked = 0;
  gContinued = 0;
  Handle(SIGTSTP, OnStopAsked, SA_RESTART);
  Handle(SIGCONT, OnContinued, SA_RESTART);
  open_ = true;
  tooSmall_ = false;
  WriteAll(kEnter);
  shown_.clear();
  return std::nullopt;
}

void TerminalScreen::Restore() {
  if (!open_) return;
  open_ = false;
  WriteAll(kLeave);
  tcsetattr(in_, TCSAFLUSH, &saved_);
  for (int sig : kEndSignals) Handle(sig, SIG_DFL);
  for (int sig : kDeathSignals) Handle(sig, SIG_DFL);
  Handle(SIGWINCH, SIG_DFL);
  Handle(SIGTSTP, SIG_DFL);
  Handle(SIGCONT, SIG_DFL);
  gRestoreFd = -1;
}

bool TerminalScreen::MakeRaw() {
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_oflag |= OPOST;  // keep LF as CR LF for anything else that writes
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(in_, TCSAFLUSH, &raw) == 0;
}

void TerminalScreen::Suspend() {
  // While stopped the terminal is the user's, as it was before the program took it.
  WriteAll(kLeave);
  tcsetattr(in_, TCSAFLUSH, &saved_);
  Handle(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // the process stops here, until SIGCONT
  Handle(SIGTSTP, OnStopAsked, SA_RESTART);
}

void TerminalScreen::Retake() {
  // Whoever had the terminal meanwhile left it as they liked: raw again, and all drawn anew.
  MakeRaw();
  WriteAll(kEnter);
  shown_.clear();
  lastFrame_ = ~uint64_t{0};
  gResized = 1;  // and the size looked at again
}

void TerminalScreen::WriteAll(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(out_, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone: nothing more to show
    done += static_cast<size_t>(n);
  }
}

TerminalScreen::Input TerminalScreen::Poll(const pc::Vga& vga, int waitMs) {
  Input result;
  if (gStopAsked != 0) {
    gStopAsked = 0;
    Suspend();
  }
  if (gContinued != 0) {
    gContinued = 0;
    Retake();
  }
  if (gResized != 0) {
    // Everything again at the new size, or the notice while it is too small.
    gResized = 0;
    winsize ws{};
    if (ioctl(out_, TIOCGWINSZ, &ws) == 0) {
      tooSmall_ = ws.ws_col < pc::kTextColumns || ws.ws_row < pc::kTextRows;
      if (tooSmall_) {
        WriteAll(SmallNotice(ws.ws_col, ws.ws_row));
      } else {
        WriteAll("\x1b[0m\x1b[2J");
        shown_.clear();
        lastFrame_ = ~uint64_t{0};
      }
    }
  }
  if (!tooSmall_ && vga.frameCount() != lastFrame_) {
    const pc::Frame f = vga.LatestFrame();
    lastFrame_ = f.number;
    const std::string update = TerminalUpdate(f, shown_);
    if (!update.empty()) WriteAll(update);
  }
  pollfd p{in_, POLLIN, 0};
  const int ready = poll(&p, 1, waitMs);
  TerminalInput got;
  if (ready > 0 && (p.revents & POLLIN) != 0) {
    char buf[256];
    const ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) got = parser_.Feed(std::string_view(buf, static_cast<size_t>(n)));
    escapeWaitMs_ = 0;
  } else if (parser_.pending()) {
    escapeWaitMs_ += waitMs;
    if (escapeWaitMs_ >= kLoneEscapeMs) got = parser_.Flush();
  }
  result.keys = std::move(got.keys);
  result.quit = got.interrupt || gSignalled != 0;
  return result;
}

}  // namespace host
