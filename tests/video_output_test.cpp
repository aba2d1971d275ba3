// The program's videos and pictures: what a render maps, writes and says. What is inside the
// files is read back in host/video's tests.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"

namespace {

const std::string kProgram = std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk";
std::string Demo() {
  return (test::SourceDir() / "demo").string();
}

uint32_t Be(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

TEST(VideoOutput, AVideoRenderOpensFfmpegAndNoScreenOrSoundDevice) {
  test::TempDisk out;
  const std::string path = (out.root() / "out.mp4").string();
  const auto r = test::RunChild(
      kProgram, {"-C", Demo(), "--render", path, "--keys", "wait 1s; Esc"}, {"LD_DEBUG=libs"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("libavformat.so"), std::string::npos);
  for (const char* library : {"libSDL2", "libsndfile"})
    EXPECT_EQ(r.err.find(library), std::string::npos) << library;
  const std::string mp4 = out.Read("out.mp4");
  ASSERT_GT(mp4.size(), 1000u);
  EXPECT_EQ(mp4.substr(4, 4), "ftyp");
  EXPECT_NE(r.out.find("Music:"), std::string::npos) << "the credits, as after any run";
}

// Into a pipe, which cannot be written again: Matroska as it streams, MP4 in fragments.
TEST(VideoOutput, AVideoIntoAPipe) {
  for (const char* name : {"pipe.mkv", "pipe.mp4"}) {
    test::TempDisk out;
    const std::string path = (out.root() / name).string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
      std::ifstream in(path, std::ios::binary);
      read.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const auto r =
        test::RunChild(kProgram, {"-C", Demo(), "--render", path, "--keys", "wait 1s; Esc"});
    reader.join();
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    ASSERT_GT(read.size(), 1000u) << name;
    if (std::string(name).ends_with(".mp4")) {
      EXPECT_EQ(read.substr(4, 4), "ftyp");
      EXPECT_NE(read.find("moof"), std::string::npos);
    } else {
      EXPECT_EQ(read.substr(0, 4), "\x1a\x45\xdf\xa3");
    }
  }
}

// A video follows a render's rules: a write that fails ends the run with code 1, and a device
// is left alone.
TEST(VideoOutput, AFailedWriteEndsTheRunWithCodeOne) {
  test::TempDisk out;
  const std::filesystem::path full = out.root() / "full.mkv";
  std::filesystem::create_symlink("/dev/full", full);
  const auto r = test::RunChild(kProgram, {"-C", Demo(), "--render", full.string()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find(full.string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(full));
  EXPECT_EQ(r.out, "") << "the run stopped at once, before any credits";
}

TEST(VideoOutput, APictureOfAMoment) {
  struct Case {
    std::vector<std::string> extra;
    uint32_t width, height;
  };
  const Case cases[] = {
      {{}, 720, 400}, {{"--video-size", "1440x800"}, 1440, 800}, {{"--narrow"}, 640, 400}};
  for (const Case& c : cases) {
    test::TempDisk out;
    const std::string path = (out.root() / "shot.png").string();
    std::vector<std::string> args = {"-C", Demo(), "--render", path, "--at", "6"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = test::RunChild(kProgram, args, {"LD_DEBUG=libs"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("libavformat.so"), std::string::npos)
        << "a whole multiple needs no FFmpeg";
    const std::string png = out.Read("shot.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(Be(png, 16), c.width);
    EXPECT_EQ(Be(png, 20), c.height);
  }
}

TEST(VideoOutput, APictureAfterTheSessionIsNotWritten) {
  test::TempDisk out;
  const std::string path = (out.root() / "late.png").string();
  const auto r = test::RunChild(
      kProgram, {"-C", Demo(), "--render", path, "--at", "5", "--keys", "wait 1s; Esc"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("musicdisk: the session ended before 5 s: " + path + " not written"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
