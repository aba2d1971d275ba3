#pragma once
// For tests that drive real programs through the shell (Xvfb, xdotool, tmux): run a command,
// read a file whole, wait for something to happen.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace test {

inline int Shell(const std::string& command) {
  return std::system(command.c_str());
}

inline bool Have(const std::string& tool) {
  return Shell("command -v " + tool + " >/dev/null 2>&1") == 0;
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits up to `seconds` for `ready`, looking ten times a second.
template <typename F>
bool WaitFor(F ready, int seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace test
