#pragma once
// Runs a program as a child process and collects what it wrote and how it ended.
#include <string>
#include <vector>

namespace test {

struct ChildResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// `environment` is the child's whole environment ("NAME=value").
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {});

}  // namespace test
