// The program's sound: rendered to a file in virtual time, and the live path without a device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"

namespace {

const std::string kProgram = std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk";
std::string Demo() {
  return (test::SourceDir() / "demo").string();
}

uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

TEST(SoundOutput, RenderWritesTheTuneToAWavFile) {
  // With DMA upload and the card's timer, as a configured card would run.
  for (const char* ultrasnd : {"ULTRASND=220,1,1,11,7", "ULTRASND="}) {
    test::TempDisk out;
    const std::string path = (out.root() / "out.wav").string();
    const auto r =
        test::RunChild(kProgram, {"-C", Demo(), "--render", path, "--keys", "wait 5s; Esc"},
                       {ultrasnd, "LD_DEBUG=libs"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The loader names every library it opens: none for sound devices, windows or sound files.
    EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "the loader reports";
    for (const char* library : {"libSDL2", "libasound", "libsndfile"})
      EXPECT_EQ(r.err.find(library), std::string::npos) << library;
    const std::string wav = out.Read("out.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    const size_t fmt = wav.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    EXPECT_EQ(Le(wav, fmt + 10, 2), 2u);  // stereo
    EXPECT_EQ(Le(wav, fmt + 12, 4), 44100u);
    EXPECT_EQ(Le(wav, fmt + 22, 2), 16u);
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    const uint32_t bytes = Le(wav, data + 4, 4);
    EXPECT_GE(bytes, 5u * 44100 * 4) << "at least the five seconds before Escape";
    int peak = 0;
    for (size_t i = data + 8; i + 1 < wav.size(); i += 2)
      peak = std::max(peak, std::abs(static_cast<int16_t>(Le(wav, i, 2))));
    EXPECT_GT(peak, 2000) << ultrasnd;
  }
}

// Without a key script a render would end at the first key read, after the fade: it plays
// a minute of the disk instead.
TEST(SoundOutput, RenderWithoutKeysPlaysAMinute) {
  test::TempDisk out;
  const std::string path = (out.root() / "out.wav").string();
  const auto r = test::RunChild(kProgram, {"-C", Demo(), "--render", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string wav = out.Read("out.wav");
  const size_t data = wav.find("data");
  ASSERT_NE(data, std::string::npos);
  const uint32_t frames = Le(wav, data + 4, 4) / 4;
  EXPECT_GE(frames, 60u * 44100);
  EXPECT_LT(frames, 61u * 44100);
}

// A script whose last token is a wait runs that long before the program reads Escape.
TEST(SoundOutput, AScriptEndingInAWaitLastsThatLong) {
  test::TempDisk out;
  const std::string path = (out.root() / "out.wav").string();
  const auto r = test::RunChild(kProgram, {"-C", Demo(), "--render", path, "--keys", "wait 20s"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string wav = out.Read("out.wav");
  ASSERT_GT(wav.size(), 44u);
  const double seconds = (wav.size() - 44) / 4.0 / 44100;
  EXPECT_GE(seconds, 20.0);
  EXPECT_LT(seconds, 21.0);
}

TEST(SoundOutput, RenderRefusesAFileItCannotName) {
  const auto r = test::RunChild(kProgram, {"-C", Demo(), "--render", "out.mp3"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_NE(r.err.find("use .wav, .flac, .mp4, .mkv, .webm or .png"), std::string::npos) << r.err;
}

TEST(SoundOutput, WithoutASoundDeviceItSaysSoOnceAndRuns) {
  const auto r = test::RunChild(kProgram, {"-C", Demo(), "--keys", "wait 200ms; Esc"},
                                {"SDL_AUDIODRIVER=no-such-driver"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string warning = "musicdisk: no sound device";
  const size_t first = r.err.find(warning);
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(warning, first + 1), std::string::npos) << "said once";
  EXPECT_NE(r.out.find("Music:"), std::string::npos) << "the credits still come";
}

// ALSA itself, without a card (or with one): its library's own messages are not shown, only
// the program's lines.
TEST(SoundOutput, AlsaSaysNothingOfItsOwn) {
  const auto r = test::RunChild(kProgram, {"-C", Demo(), "--video", "none", "--keys", "Esc"},
                                {"SDL_AUDIODRIVER=alsa"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("musicdisk: ", 0), 0u) << line;
}

}  // namespace
