#pragma once
// Keys from the bytes a terminal sends: the viewer's keys, Left, Right and Shift-Tab from their
// escape sequences (both the ESC [ 1 ~ / ESC [ 4 ~ and the ESC [ H / ESC [ F / ESC O H / ESC O F
// families for Home and End), Enter, Space, Tab and printable characters. A lone ESC is the Escape
// key once no more bytes follow it within a short time; Ctrl-C asks the program to end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard/keyboard.h"

namespace host {

// The cursor keys across, which the keyboard's own table leaves out (modplay's order keys),
// and Tab and Shift-Tab (modplay's views).
inline constexpr pc::Key kLeftKey{0, 0x4B};
inline constexpr pc::Key kRightKey{0, 0x4D};
inline constexpr pc::Key kTabKey{9, 0x0F};
inline constexpr pc::Key kBackTabKey{0, 0x0F};

struct TerminalInput {
  std::vector<pc::Key> keys;
  bool interrupt = false;  // Ctrl-C
  bool stop = false;       // Ctrl-Z: the raw terminal sends it as a byte, not as SIGTSTP
};

class TerminalKeyParser {
 public:
  // Takes the bytes read; returns the keys complete so far. A trailing ESC (or an unfinished
  // sequence) waits for more bytes, or for Flush.
  TerminalInput Feed(std::string_view bytes);
  // No more bytes came in time: a pending lone ESC is the Escape key.
  TerminalInput Flush();
  bool pending() const { return !buffer_.empty(); }

 private:
  TerminalInput Parse(bool final);
  std::string buffer_;
};

}  // namespace host
