#include "host/screen/terminal_screen.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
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

// Words wrapped to `width`; a word longer than the width is cut.
std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  const auto w = static_cast<size_t>(std::max(width, 1));
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = std::min(text.find(' ', i), text.size());
    std::string word = text.substr(i, end - i);
    i = end + 1;
    if (word.size() > w) word.resize(w);
    if (!line.empty() && line.size() + 1 + word.size() > w) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void AppendRgb(std::string& out, uint32_t rgb) {
  out += std::to_string((rgb >> 16) & 0xFF);
  out += ';';
  out += std::to_string((rgb >> 8) & 0xFF);
  out += ';';
  out += std::to_string(rgb & 0xFF);
}

// The output that brings the terminal from `shown` to the cells `look` gives for each of
// `count` cells, `columns` a row.
template <typename Look>
std::string Update(size_t count, size_t columns, Look look, std::vector<TerminalCell>& shown) {
  const bool all = shown.size() != count;
  if (all) shown.assign(count, TerminalCell{});
  std::string out;
  int cursor = -1;  // cell the terminal's cursor is at, if known
  uint32_t fg = ~0u, bg = ~0u;
  for (size_t i = 0; i < count; ++i) {
    const TerminalCell cell = look(i);
    if (!all && shown[i] == cell) continue;
    shown[i] = cell;
    if (cursor != static_cast<int>(i) || i % columns == 0)
      out +=
          "\x1b[" + std::to_string(i / columns + 1) + ";" + std::to_string(i % columns + 1) + "H";
    if (cell.foreground != fg) {
      out += "\x1b[38;2;";
      AppendRgb(out, cell.foreground);
      out += 'm';
      fg = cell.foreground;
    }
    if (cell.background != bg) {
      out += "\x1b[48;2;";
      AppendRgb(out, cell.background);
      out += 'm';
      bg = cell.background;
    }
    AppendUtf8(out, kCp437[cell.character]);
    cursor = static_cast<int>(i) + 1;
  }
  return out;
}

// The adapter's 16 text colours as they stand after a mode set.
const std::array<uint32_t, 16>& StandardColours() {
  static const std::array<uint32_t, 16> colours = [] {
    pc::Frame f;
    for (int i = 0; i < 256; ++i) f.dac[i] = pc::DefaultDacEntry(static_cast<uint8_t>(i));
    return TextColours(f);
  }();
  return colours;
}

}  // namespace

std::vector<std::string> SmallNotice(const TerminalFit& fit, int columns, int rows) {
  const std::string size = std::to_string(fit.columns) + "x" + std::to_string(fit.rows);
  const std::string candidates[] = {
      fit.program + ": the terminal is " + std::to_string(columns) + "x" + std::to_string(rows) +
          "; " + fit.screen + " needs " + size + " (the music goes on)",
      fit.program + " needs " + size,
  };
  for (const std::string& text : candidates) {
    std::vector<std::string> lines = Wrap(text, columns);
    if (static_cast<int>(lines.size()) <= std::max(rows, 1)) return lines;
  }
  std::vector<std::string> lines = Wrap(candidates[1], columns);
  lines.resize(static_cast<size_t>(std::max(rows, 1)));
  return lines;
}

std::string TerminalUpdate(const pc::Frame& frame, std::vector<TerminalCell>& shown) {
  const std::array<uint32_t, 16> colours = TextColours(frame);
  return Update(
      pc::kTextColumns * pc::kTextRows, pc::kTextColumns,
      [&](size_t i) {
        const uint16_t cell = frame.cells[i];
        const CellColours c = ColoursOf(frame, static_cast<uint8_t>(cell >> 8));
        return TerminalCell{static_cast<uint8_t>(cell & 0xFF), colours[c.foreground],
                            colours[c.background]};
      },
      shown);
}

std::string TerminalUpdate(const TextGrid& grid, std::vector<TerminalCell>& shown) {
  const std::array<uint32_t, 16>& colours = StandardColours();
  const std::vector<uint16_t>& cells = grid.cells();
  return Update(
      cells.size(), static_cast<size_t>(std::max(grid.columns(), 1)),
      [&](size_t i) {
        const uint16_t cell = cells[i];
        return TerminalCell{static_cast<uint8_t>(cell & 0xFF), colours[(cell >> 8) & 0x0F],
                            colours[cell >> 12]};
      },
      shown);
}

std::optional<std::string> TerminalScreen::Open() {
  const std::string& program = fit_.program;
  if (!isatty(in_) || !isatty(out_)) return program + ": --video terminal needs a terminal";
  winsize ws{};
  const bool sized = ioctl(out_, TIOCGWINSZ, &ws) == 0;
  columns_ = sized ? ws.ws_col : fit_.columns;
  rows_ = sized ? ws.ws_row : fit_.rows;
  if (fit_.refuseSmall && (columns_ < fit_.columns || rows_ < fit_.rows)) {
    return program + ": the terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_) +
           "; " + fit_.screen + " needs at least " + std::to_string(fit_.columns) + "x" +
           std::to_string(fit_.rows) + " (enlarge it, or use --video none)";
  }
  if (tcgetattr(in_, &saved_) != 0) return program + ": cannot read the terminal's settings";
  if (!MakeRaw()) return program + ": cannot set the terminal to raw mode";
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
  if (columns_ < fit_.columns || rows_ < fit_.rows) gResized = 1;  // the notice at the first poll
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

bool TerminalScreen::SeeResize() {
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
      columns_ = ws.ws_col;
      rows_ = ws.ws_row;
      tooSmall_ = columns_ < fit_.columns || rows_ < fit_.rows;
      std::string out = "\x1b[0m\x1b[2J";
      if (tooSmall_) {
        const std::vector<std::string> lines = SmallNotice(fit_, columns_, rows_);
        for (size_t i = 0; i < lines.size(); ++i)
          out += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
      }
      WriteAll(out);
      shown_.clear();
      lastFrame_ = ~uint64_t{0};
    }
  }
  return !tooSmall_;
}

TerminalScreen::Input TerminalScreen::Poll(const pc::Vga& vga, int waitMs) {
  if (SeeResize() && vga.frameCount() != lastFrame_) {
    const pc::Frame f = vga.LatestFrame();
    lastFrame_ = f.number;
    const std::string update = TerminalUpdate(f, shown_);
    if (!update.empty()) WriteAll(update);
  }
  return ReadKeys(waitMs);
}

TerminalScreen::Input TerminalScreen::Poll(const TextGrid& grid, int waitMs) {
  if (SeeResize()) {
    const std::string update = TerminalUpdate(grid, shown_);
    if (!update.empty()) WriteAll(update);
  }
  return ReadKeys(waitMs);
}

TerminalScreen::Input TerminalScreen::ReadKeys(int waitMs) {
  Input result;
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
  if (got.stop) gStopAsked = 1;  // stopped as SIGTSTP would, at the next look
  return result;
}

}  // namespace host
