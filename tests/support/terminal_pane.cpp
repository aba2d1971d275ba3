#include "tests/support/terminal_pane.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "host/screen/cp437.h"

namespace test {

TerminalPane::TerminalPane(int columns, int rows) : columns_(columns), rows_(rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&terminal_, &program_, nullptr, nullptr, &ws) != 0)
    throw std::runtime_error("no pseudo-terminal");
  fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
  cells_.assign(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), ' '));
}

TerminalPane::~TerminalPane() {
  close(program_);
  close(terminal_);
}

void TerminalPane::Type(std::string_view bytes) {
  [[maybe_unused]] const ssize_t n = write(terminal_, bytes.data(), bytes.size());
}

void TerminalPane::Resize(int columns, int rows) {
  Read();
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(terminal_, TIOCSWINSZ, &ws);
  columns_ = columns;
  rows_ = rows;
  cells_.assign(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), ' '));
  // The pane is not the process's controlling terminal: the signal comes from here.
  raise(SIGWINCH);
}

std::string TerminalPane::Row(int row) {
  Read();
  return row >= 0 && row < rows_ ? cells_[static_cast<size_t>(row)] : std::string();
}

std::string TerminalPane::Screen() {
  Read();
  std::string s;
  for (const std::string& row : cells_) s += row + "\n";
  return s;
}

bool TerminalPane::alternate() {
  Read();
  return alternate_;
}

void TerminalPane::Read() {
  char buf[4096];
  for (ssize_t n; (n = read(terminal_, buf, sizeof buf)) > 0;)
    Apply(std::string_view(buf, static_cast<size_t>(n)));
}

void TerminalPane::Apply(std::string_view bytes) {
  pending_.append(bytes);
  size_t i = 0;
  while (i < pending_.size()) {
    const auto c = static_cast<unsigned char>(pending_[i]);
    if (c == 0x1B) {
      if (i + 1 >= pending_.size()) break;
      if (pending_[i + 1] != '[') {
        i += 2;
        continue;
      }
      size_t end = i + 2;
      while (end < pending_.size() && !(pending_[end] >= 0x40 && pending_[end] <= 0x7E)) ++end;
      if (end >= pending_.size()) break;
      Sequence(pending_.substr(i + 2, end - i - 2), pending_[end]);
      i = end + 1;
      continue;
    }
    if (c == '\r') {
      x_ = 0;
      ++i;
      continue;
    }
    if (c == '\n') {
      y_ = std::min(y_ + 1, rows_ - 1);
      ++i;
      continue;
    }
    // One UTF-8 character.
    const size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + length > pending_.size()) break;
    char32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
    for (size_t k = 1; k < length; ++k) code = code << 6 | (pending_[i + k] & 0x3F);
    i += length;
    char cell = '?';
    for (int b = 0; b < 256; ++b)
      if (host::kCp437[static_cast<size_t>(b)] == code) cell = static_cast<char>(b);
    if (code == U' ') cell = ' ';
    if (y_ < rows_ && x_ < columns_)
      cells_[static_cast<size_t>(y_)][static_cast<size_t>(x_)] = cell;
    ++x_;
  }
  pending_.erase(0, i);
}

void TerminalPane::Sequence(const std::string& params, char final) {
  if (final == 'H') {
    const size_t semicolon = params.find(';');
    const int row = params.empty() ? 1 : std::atoi(params.c_str());
    const int column =
        semicolon == std::string::npos ? 1 : std::atoi(params.c_str() + semicolon + 1);
    y_ = std::max(row, 1) - 1;
    x_ = std::max(column, 1) - 1;
  } else if (final == 'J' && params == "2") {
    for (std::string& row : cells_) row.assign(row.size(), ' ');
  } else if ((final == 'h' || final == 'l') && params == "?1049") {
    alternate_ = final == 'h';
    for (std::string& row : cells_) row.assign(row.size(), ' ');
  }
}

}  // namespace test
