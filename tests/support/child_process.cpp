#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test {

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

RunningChild::RunningChild(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment) {
  char outName[] = "/tmp/musicdisk-out-XXXXXX";
  char errName[] = "/tmp/musicdisk-err-XXXXXX";
  const int out = ::mkstemp(outName);
  const int err = ::mkstemp(errName);
  if (out < 0 || err < 0) throw std::runtime_error("mkstemp failed");
  outName_ = outName;
  errName_ = errName;

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = environment;
  auto argPtrs = Pointers(argv);
  auto envPtrs = Pointers(envp);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::execve(program.c_str(), argPtrs.data(), envPtrs.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
}

RunningChild::~RunningChild() {
  if (!waited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

ChildResult RunningChild::Wait() {
  ChildResult r;
  int status = 0;
  if (!waited_ && pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  }
  waited_ = true;
  r.out = Slurp(outName_);
  r.err = Slurp(errName_);
  ::unlink(outName_.c_str());
  ::unlink(errName_.c_str());
  return r;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment) {
  return RunningChild(program, args, environment).Wait();
}

}  // namespace test
