#include "tests/support/child_process.h"

#include <fcntl.h>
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

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment) {
  // Output goes to files, so that neither stream can fill a pipe and stall the child.
  char outName[] = "/tmp/musicdisk-out-XXXXXX";
  char errName[] = "/tmp/musicdisk-err-XXXXXX";
  const int out = ::mkstemp(outName);
  const int err = ::mkstemp(errName);
  if (out < 0 || err < 0) throw std::runtime_error("mkstemp failed");

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = environment;
  auto argPtrs = Pointers(argv);
  auto envPtrs = Pointers(envp);

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::execve(program.c_str(), argPtrs.data(), envPtrs.data());
    ::_exit(127);
  }
  ChildResult r;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    r.exitCode = WEXITSTATUS(status);
  ::close(out);
  ::close(err);
  r.out = Slurp(outName);
  r.err = Slurp(errName);
  ::unlink(outName);
  ::unlink(errName);
  return r;
}

}  // namespace test
