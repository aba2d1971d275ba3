#pragma once
// The text screen in a terminal: the alternate screen in raw mode, each cell in 24-bit
// colour with its code page 437 character as UTF-8, only changed cells redrawn, rows moved
// with the start address (no sub-row scrolling). A resize draws everything again; below
// 80 x 25 one line says so in place of the screen until it is large enough. The terminal is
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

class TerminalScreen {
 public:
  TerminalScreen(int inputFd, int outputFd) : in_(inputFd), out_(outputFd) {}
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

 private:
  void WriteAll(const std::string& s);
  bool MakeRaw();
  // SIGTSTP: the terminal given back, then the process stopped; SIGCONT: taken again.
  void Suspend();
  void Retake();

  int in_, out_;
  bool open_ = false;
  termios saved_{};
  std::vector<TerminalCell> shown_;
  uint64_t lastFrame_ = ~uint64_t{0};
  bool tooSmall_ = false;  // showing the notice instead of the screen
  TerminalKeyParser parser_;
  int escapeWaitMs_ = 0;  // how long a lone ESC has waited
};

}  // namespace host
