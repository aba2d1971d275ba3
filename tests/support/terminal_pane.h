#pragma once
// A pseudo-terminal for a test of the terminal front end in the test's own process: the
// program's side to give a TerminalScreen, keys typed into it, a size that changes (with the
// SIGWINCH a terminal sends), and what the terminal shows, read back from the bytes the
// program wrote (cursor moves, clears, the alternate screen, UTF-8 characters as their code
// page 437 cells; colours are left out).
#include <string>
#include <string_view>
#include <vector>

namespace test {

class TerminalPane {
 public:
  TerminalPane(int columns, int rows);
  ~TerminalPane();
  TerminalPane(const TerminalPane&) = delete;
  TerminalPane& operator=(const TerminalPane&) = delete;

  int programFd() const { return program_; }
  void Type(std::string_view bytes);
  void Resize(int columns, int rows);

  // What the terminal shows once it has read what the program wrote so far.
  std::string Row(int row);
  std::string Screen();
  bool alternate();  // the alternate screen is up

 private:
  void Read();
  void Apply(std::string_view bytes);
  void Sequence(const std::string& params, char final);

  int terminal_ = -1, program_ = -1;
  int columns_, rows_;
  int x_ = 0, y_ = 0;
  bool alternate_ = false;
  std::vector<std::string> cells_;  // one string of code page 437 bytes a row
  std::string pending_;             // an escape sequence or a character not yet complete
};

}  // namespace test
