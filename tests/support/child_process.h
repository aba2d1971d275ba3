#pragma once
// Runs a program as a child process and collects what it wrote and how it ended.
#include <sys/types.h>

#include <string>
#include <vector>

namespace test {

struct ChildResult {
  int exitCode = -1;  // -1 when it did not exit normally
  int signal = 0;     // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// A child started and left running, for a test that does something to it meanwhile. Its
// output goes to files, so that neither stream can fill a pipe and stall it.
class RunningChild {
 public:
  // `environment` is the child's whole environment ("NAME=value").
  RunningChild(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {});
  ~RunningChild();  // kills it if it still runs
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for its end.
  ChildResult Wait();

 private:
  pid_t pid_ = -1;
  std::string outName_, errName_;
  bool waited_ = false;
};

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment = {});

}  // namespace test
