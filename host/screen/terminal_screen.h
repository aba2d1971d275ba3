#pragma once
// The text screen in a terminal: the alternate screen in raw mode, each cell in 24-bit
// colour with its code page 437 character as UTF-8, only changed cells redrawn, rows moved
// with the start address (no sub-row scrolling); or a grid of text of the terminal's own size
// that the program draws itself. A resize draws everything again; below the size the screen
// needs a notice says so, in the terminal's width, until it is large enough. The terminal is
// put back as it was on every way out: Restore, the destructor, SIGINT/SIGTERM/SIGHUP (the
// first asks the program to end; a second one restores the terminal and exits at once), and
// an unexpected end (SIGSEGV, SIGABRT as from an exception nothing caught, SIGQUIT, ...),
// after which the program dies of its signal.
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/screen/terminal_keys.h"
#include "host/screen/text_grid.h"
#include "pc/vga/vga.h"

namespace host {

// What a terminal cell shows.
struct TerminalCell {
  uint8_t character = 0;
  uint32_t foreground = 0, background = 0;  // 0x00RRGGBB
  bool operator==(const TerminalCell&) const = default;
};

// The output that brings a terminal from `shown` to `frame` (and updates `shown`); an empty
// `shown` draws every cell.
std::string TerminalUpdate(const pc::Frame& frame, std::vector<TerminalCell>& shown);
// The same for a grid, in the standard colours; `shown` of another size draws every cell.
std::string TerminalUpdate(const TextGrid& grid, std::vector<TerminalCell>& shown);

// What a program needs of the terminal, and how it names itself and its screen when the
// terminal is smaller.
struct TerminalFit {
  std::string program = "musicdisk";
  std::string screen = "the screen";
  int columns = pc::kTextColumns, rows = pc::kTextRows;
  bool refuseSmall = true;  // a smaller terminal at the start is an error, not the notice
};

// The notice shown in place of the screen in a terminal smaller than `fit` asks: its words
// wrapped to the width, shortened when they do not fit in the rows.
std::vector<std::string> SmallNotice(const TerminalFit& fit, int columns, int rows);

class TerminalScreen {
 public:
  TerminalScreen(int inputFd, int outputFd, TerminalFit fit = {})
      : in_(inputFd), out_(outputFd), fit_(std::move(fit)) {}
  ~TerminalScreen() { Restore(); }
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Takes the terminal; on failure (not a terminal, too small) a message for the user.
  std::optional<std::string> Open();
  void Restore();

  struct Input {
    std::vector<pc::Key> keys;
    bool quit = false;  // Ctrl-C or a signal
  };
  // Draws the latest frame if it is new, then reads keys for up to waitMs milliseconds.
  Input Poll(const pc::Vga& vga, int waitMs);
  // Draws what changed of the grid, then reads keys for up to waitMs milliseconds.
  Input Poll(const TextGrid& grid, int waitMs);

  // The terminal's size now (taken at Open and at each resize).
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Whether the notice stands in place of the screen.
  bool tooSmall() const { return tooSmall_; }

 private:
  void WriteAll(const std::string& s);
  bool MakeRaw();
  // SIGTSTP: the terminal given back, then the process stopped; SIGCONT: taken again.
  void Suspend();
  void Retake();
  // A resize: everything again, or the notice; false while the notice stands.
  bool SeeResize();
  Input ReadKeys(int waitMs);

  int in_, out_;
  TerminalFit fit_;
  int columns_ = 0, rows_ = 0;
  bool open_ = false;
  termios saved_{};
  std::vector<TerminalCell> shown_;
  uint64_t lastFrame_ = ~uint64_t{0};
  bool tooSmall_ = false;  // showing the notice instead of the screen
  TerminalKeyParser parser_;
  int escapeWaitMs_ = 0;  // how long a lone ESC has waited
};

}  // namespace host
