#include "host/program/render_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/sound/audio.h"

namespace host {
namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A WAV file at its size limit keeps the frames that fit, its header true, and the render
// ends there and says so (the limit made small here; a real one is 4 GB of sound).
TEST(RenderRun, AWavFileAtItsLimitEndsTheRenderWithWhatFits) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("md_limit_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.wav").string();
  RenderRun render("test", path);
  std::string error;
  auto file = AudioFile::Create(path, 44100, &error, 1000);
  ASSERT_NE(file, nullptr) << error;
  pc::AudioSink& sink = render.Through(*file);
  const std::vector<int16_t> frames(2 * 600, 1234);
  sink.Write(frames.data(), 600);
  EXPECT_FALSE(render.stopped());
  EXPECT_THROW(sink.Write(frames.data(), 600), RenderStopped);
  EXPECT_TRUE(render.stopped());
  sink.Write(frames.data(), 600);  // dropped once stopped, without a throw
  EXPECT_EQ(file->state(), AudioFile::State::kFull);
  EXPECT_EQ(file->framesWritten(), 1000u);
  ASSERT_TRUE(file->Close(&error)) << error;
  testing::internal::CaptureStderr();
  EXPECT_EQ(render.Finish("", file->secondsWritten(), AudioFile::kFullReason), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "test: " + path +
                " is full at 0.023 s: a WAV file holds at most 4 GB of sound (a FLAC file holds "
                "more); the render ends there\n");
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(bytes.size(), kWavHeaderBytes + 4 * 1000);
  EXPECT_EQ(Le32(bytes, 40), 4000u);
  EXPECT_EQ(Le32(bytes, 4), 4000u + 36);
  std::filesystem::remove_all(dir);

  // The real limit: the largest sizes the 32-bit fields hold, whatever more is asked.
  const auto h = WavHeader(44100, kMaxWavFrames + 5);
  const std::vector<uint8_t> header(h.begin(), h.end());
  EXPECT_EQ(Le32(header, 40), kMaxWavFrames * 4);
  EXPECT_LE(uint64_t{Le32(header, 40)} + 36, 0xFFFFFFFFu);
  EXPECT_GT(uint64_t{Le32(header, 40)} + 36 + 4, 0xFFFFFFFFu);  // one frame more would not fit
}

}  // namespace
}  // namespace host
