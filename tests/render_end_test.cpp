// How a render ends when it cannot go on, in both programs: a write that fails (a full device,
// a pipe whose reader goes, a file-size limit) ends the run at once with code 1, and only a
// file the run made is removed; a signal leaves a file whose header is true and ends the
// program as the signal does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/shell.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"
#include "tests/support/xm_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string kMusicdisk = std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk";
const std::string kModplay = std::string(MUSICDISK_BINARY_DIR) + "/tools/modplay/modplay";

// A song that plays for about forty minutes before it first loops: 64 rows at speed 31 and
// tempo 32, each row held for 15 more by a pattern delay.
std::vector<uint8_t> SlowSong() {
  test::XmModule m;
  m.speed = 31;
  m.tempo = 32;
  test::XmPattern p;
  for (uint8_t r = 0; r < 64; ++r)
    p.events.push_back(
        {.row = r, .note = test::XmNote("C-4"), .instrument = 1, .type = 0x0E, .param = 0xEF});
  m.patterns = {p};
  test::XmSample s;
  s.data = std::vector<int16_t>(1000, 50);
  s.loopType = 1;
  s.loopLength = 1000;
  m.instruments = {{.samples = {s}}};
  return test::BuildXm(m);
}

struct Program {
  std::string name;
  std::string path;
  // The arguments of a render into `file` that runs far longer than any test waits.
  std::function<std::vector<std::string>(const std::string& file)> args;
};

std::vector<Program> Programs(test::TempDisk& disk) {
  const std::string song = disk.Write("slow.xm", SlowSong()).string();
  const std::string demo = (test::SourceDir() / "demo").string();
  return {
      {"musicdisk", kMusicdisk,
       [demo](const std::string& file) -> std::vector<std::string> {
         return {"-C", demo, "--render", file, "--keys", "wait 3600s; Esc"};
       }},
      {"modplay", kModplay,
       [song](const std::string& file) -> std::vector<std::string> {
         return {"--seconds", "3600", "--render", file, song};
       }},
  };
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(RenderEnd, AFailedWriteEndsTheRunWithCodeOne) {
  test::TempDisk disk;
  for (const Program& program : Programs(disk)) {
    SCOPED_TRACE(program.name);
    // A device that takes nothing: said, and left alone.
    const fs::path full = disk.root() / "full.wav";
    fs::remove(full);
    fs::create_symlink("/dev/full", full);
    auto r = test::RunChild(program.path, program.args(full.string()));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Has(
        r.err, program.name + ": writing " + full.string() + " failed: No space left on device\n"))
        << r.err;
    EXPECT_FALSE(Has(r.err, "removed")) << r.err;
    EXPECT_TRUE(fs::is_symlink(full));
    EXPECT_EQ(r.out, "") << "the run stopped at once, before any credits";

    // A pipe whose reader reads a little and goes.
    const fs::path pipe = disk.root() / "pipe.wav";
    fs::remove(pipe);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread reader([&pipe] {
      const int fd = ::open(pipe.c_str(), O_RDONLY);
      char buffer[4096];
      if (fd >= 0 && ::read(fd, buffer, sizeof buffer) >= 0) ::close(fd);
    });
    r = test::RunChild(program.path, program.args(pipe.string()));
    reader.join();
    EXPECT_EQ(r.signal, 0) << "not a death by SIGPIPE";
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Has(r.err, "writing " + pipe.string() + " failed: Broken pipe")) << r.err;

    // A file-size limit cuts a file this run made, which goes, and one that was there before,
    // which stays.
    for (const bool before : {false, true}) {
      const fs::path file = disk.root() / "limited.wav";
      fs::remove(file);
      if (before) disk.Write("limited.wav", "the user's own");
      std::vector<std::string> args = {"-c", "ulimit -f 2000; exec \"$0\" \"$@\"", program.path};
      for (const std::string& a : program.args(file.string())) args.push_back(a);
      r = test::RunChild("/bin/sh", args);
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_TRUE(
          Has(r.err,
              "writing " + file.string() + " failed: File too large; " + file.string() +
                  (before ? " was there before the render and is left as it is" : " is removed")))
          << r.err;
      EXPECT_EQ(fs::exists(file), before);
    }
  }
}

uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// The frames a file's header says it holds, and its rate.
struct Held {
  uint64_t frames = 0;
  uint32_t rate = 0;
};

Held HeaderOf(const fs::path& file) {
  std::string b(64, '\0');
  std::ifstream(file, std::ios::binary).read(b.data(), static_cast<std::streamsize>(b.size()));
  const uint64_t size = fs::file_size(file);
  Held h;
  if (b.rfind("RIFF", 0) == 0) {
    // The RIFF and data sizes agree with the file's length.
    EXPECT_EQ(Le(b, 4, 4), size - 8);
    EXPECT_EQ(Le(b, 40, 4), size - 44);
    h.frames = Le(b, 40, 4) / 4;
    h.rate = Le(b, 24, 4);
  } else if (b.rfind("fLaC", 0) == 0) {
    // STREAMINFO: 20 bits of rate, 3 of channels, 5 of sample size, 36 of total samples.
    const auto u8 = [&b](size_t at) { return uint64_t{static_cast<uint8_t>(b[at])}; };
    h.rate = static_cast<uint32_t>(u8(18) << 12 | u8(19) << 4 | u8(20) >> 4);
    h.frames = (u8(21) & 15) << 32 | u8(22) << 24 | u8(23) << 16 | u8(24) << 8 | u8(25);
  } else {
    ADD_FAILURE() << "neither WAV nor FLAC: " << file;
  }
  return h;
}

TEST(RenderEnd, ASignalLeavesATrueFileAndEndsAsTheSignalDoes) {
  test::TempDisk disk;
  const std::vector<Program> programs = Programs(disk);
  const struct {
    size_t program;
    int signal;
    const char* name;
    const char* file;
  } cases[] = {
      {0, SIGINT, "SIGINT", "out.wav"},   {0, SIGTERM, "SIGTERM", "out.flac"},
      {0, SIGHUP, "SIGHUP", "out.wav"},   {1, SIGINT, "SIGINT", "out.flac"},
      {1, SIGTERM, "SIGTERM", "out.wav"},
  };
  for (const auto& c : cases) {
    const Program& program = programs[c.program];
    SCOPED_TRACE(program.name + " " + c.name + " " + c.file);
    const fs::path file = disk.root() / c.file;
    fs::remove(file);
    test::RunningChild child(program.path, program.args(file.string()));
    // Some way into the render.
    ASSERT_TRUE(test::WaitFor(
        [&] {
          std::error_code ec;
          return fs::file_size(file, ec) > 200000 && !ec;
        },
        30));
    ::kill(child.pid(), c.signal);
    const test::ChildResult r = child.Wait();
    EXPECT_EQ(r.signal, c.signal) << r.err;
    const std::string said =
        program.name + ": stopped by " + c.name + "; " + file.string() + " holds ";
    const size_t at = r.err.find(said);
    ASSERT_NE(at, std::string::npos) << r.err;
    const double seconds = std::atof(r.err.c_str() + at + said.size());
    const Held held = HeaderOf(file);
    EXPECT_GT(held.frames, 0u);
    EXPECT_NEAR(seconds * held.rate, static_cast<double>(held.frames), held.rate / 1000.0);
  }
}

}  // namespace
