#include "host/archive/seven_zip.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace host::archive {

namespace {

// The archive's place in the child: its descriptor 3.
constexpr int kArchiveFd = 3;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

// 7zz's own words for what went wrong: its first "ERROR" line.
std::string SevenZipError(const std::string& said) {
  size_t at = said.find("ERROR");
  if (at == std::string::npos) return "";
  size_t end = said.find('\n', at);
  std::string line = said.substr(at, end == std::string::npos ? std::string::npos : end - at);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

bool ExtractWithSevenZip(std::span<const uint8_t> archive, const char* type,
                         const std::string& member, uint64_t size, std::vector<uint8_t>& out,
                         std::string* error) {
  out.clear();
  // The archive as a file in memory, kept clear of the descriptors the child's set-up uses.
  Fd memory(::memfd_create("archive", MFD_CLOEXEC));
  if (memory.get() < 0 || !WriteAll(memory.get(), archive)) {
    *error = std::string("cannot hand the archive to 7zz: ") + std::strerror(errno);
    return false;
  }
  Fd held(::fcntl(memory.get(), F_DUPFD_CLOEXEC, 10));
  int outPipe[2], errPipe[2];
  if (held.get() < 0 || ::pipe2(outPipe, O_CLOEXEC) != 0) {
    *error = std::string("cannot start 7zz: ") + std::strerror(errno);
    return false;
  }
  Fd outRead(outPipe[0]), outWrite(outPipe[1]);
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    *error = std::string("cannot start 7zz: ") + std::strerror(errno);
    return false;
  }
  Fd errRead(errPipe[0]), errWrite(errPipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
  posix_spawn_file_actions_adddup2(&actions, held.get(), kArchiveFd);
  const std::string typeSwitch = std::string("-t") + type;
  const std::string archivePath = "/dev/fd/" + std::to_string(kArchiveFd);
  const char* argv[] = {kSevenZipProgram,
                        "e",
                        "-so",
                        "-bd",
                        "-y",
                        typeSwitch.c_str(),
                        "-spd",
                        "--",
                        archivePath.c_str(),
                        member.c_str(),
                        nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, kSevenZipProgram, &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  outWrite.Close();
  errWrite.Close();
  if (spawned != 0) {
    *error = spawned == ENOENT
                 ? std::string("it needs 7-Zip's ") + kSevenZipProgram +
                       " program, which is not installed (Debian: apt install 7zip)"
                 : std::string("cannot start ") + kSevenZipProgram + ": " + std::strerror(spawned);
    return false;
  }

  // Both pipes, until 7zz ends or has given all that is wanted.
  std::string said;
  bool enough = false;
  pollfd fds[2] = {{outRead.get(), POLLIN, 0}, {errRead.get(), POLLIN, 0}};
  uint8_t buffer[65536];
  while (!enough && (fds[0].fd >= 0 || fds[1].fd >= 0)) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fds[i].fd = -1;
        continue;
      }
      if (i == 1) {
        if (said.size() < 4096)
          said.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
        continue;
      }
      const size_t take =
          static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), size - out.size()));
      out.insert(out.end(), buffer, buffer + take);
      enough = out.size() == size && take < static_cast<size_t>(n);
    }
  }
  outRead.Close();
  errRead.Close();
  if (enough) ::kill(pid, SIGKILL);  // more than was wanted: the start of a member was asked
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (out.size() == size && (enough || (WIFEXITED(status) && WEXITSTATUS(status) == 0)))
    return true;
  const std::string words = SevenZipError(said);
  *error = !words.empty() ? std::string(kSevenZipProgram) + " says " + words
                          : std::string(kSevenZipProgram) + " gave " + std::to_string(out.size()) +
                                " of its " + std::to_string(size) + " bytes";
  return false;
}

}  // namespace host::archive
