#include "host/screen/terminal_screen.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

// Signal handlers can only reach process-wide state: the request to end, and what the
// terminal looked like, to put it back if a second signal finds the program still running.
volatile std::sig_atomic_t gSignalled = 0;
int gRestoreFd = -1;
termios gRestoreMode{};

void OnSignal(int sig) {
  if (gSignalled != 0 && gRestoreFd >= 0) {
    tcsetattr(gRestoreFd, TCSAFLUSH, &gRestoreMode);
    [[maybe_unused]] const auto n = write(gRestoreFd, kLeave, std::strlen(kLeave));
    _exit(128 + sig);
  }
  gSignalled = 1;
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
  termios raw = saved_;
  cfmakeraw(&raw);
  raw.c_oflag |= OPOST;  // keep LF as CR LF for anything else that writes
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(in_, TCSAFLUSH, &raw) != 0) return "musicdisk: cannot set the terminal to raw mode";
  gRestoreFd = in_;
  gRestoreMode = saved_;
  gSignalled = 0;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  open_ = true;
  WriteAll(kEnter);
  shown_.clear();
  return std::nullopt;
}

void TerminalScreen::Restore() {
  if (!open_) return;
  open_ = false;
  WriteAll(kLeave);
  tcsetattr(in_, TCSAFLUSH, &saved_);
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  gRestoreFd = -1;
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
  if (vga.frameCount() != lastFrame_) {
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
