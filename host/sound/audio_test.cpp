#include "host/sound/audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

pc::MachineConfig At(uint32_t rate) {
  pc::MachineConfig c;
  c.audioRate = rate;
  return c;
}

// Runs a live driver for a moment: the foreground's clock and the machine's both move, and a
// wait ends at its time.
void KeepsTime(LiveAudio& audio) {
  pc::Machine machine(At(audio.rate()));
  audio.Start(machine);
  const pc::Time t0 = machine.Now();
  machine.WaitUntil(t0 + pc::Millis(150));
  const pc::Time t1 = machine.Now();
  EXPECT_GE(t1, t0 + pc::Millis(150));
  EXPECT_GE(machine.Now(), t1) << "never backwards";
  audio.Stop();
  EXPECT_GT(machine.timeline.now, pc::Millis(20));
}

TEST(LiveAudio, SdlDeviceRunsTheMachine) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<std::string> warnings;
  auto audio =
      OpenLiveAudio(AudioChoice::kSdl, [&](std::string_view w) { warnings.emplace_back(w); });
  ASSERT_TRUE(audio->sound());
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(audio->rate() == 44100 || audio->rate() == 48000) << audio->rate();
  KeepsTime(*audio);
  KeepsTime(*audio);  // started again with another machine, as for the next song
}

TEST(LiveAudio, NoDeviceWarnsOnceAndPaces) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  std::vector<std::string> warnings;
  auto audio =
      OpenLiveAudio(AudioChoice::kSdl, [&](std::string_view w) { warnings.emplace_back(w); });
  EXPECT_FALSE(audio->sound());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("no sound device"), std::string::npos);
  KeepsTime(*audio);
  KeepsTime(*audio);
  warnings.clear();
  auto none =
      OpenLiveAudio(AudioChoice::kNone, [&](std::string_view w) { warnings.emplace_back(w); });
  EXPECT_FALSE(none->sound());
  EXPECT_TRUE(warnings.empty()) << "asked for: no warning";
}

// The canonical 44-byte layout, field by field, as every reader takes it (and libsndfile wrote).
TEST(AudioFile, WavHeaderLayout) {
  // clang-format off
  const std::vector<uint8_t> three = {
      'R', 'I', 'F', 'F', 48, 0, 0, 0,  // RIFF, the size of what follows
      'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,  // the format chunk, 16 bytes
      1, 0, 2, 0,  // integer PCM, stereo
      0x44, 0xAC, 0, 0,  // 44100 Hz
      0x10, 0xB1, 2, 0,  // 176400 bytes a second
      4, 0, 16, 0,  // 4 bytes a frame, 16 bits a sample
      'd', 'a', 't', 'a', 12, 0, 0, 0};  // three frames
  // clang-format on
  const auto h = WavHeader(44100, 3);
  EXPECT_EQ(std::vector<uint8_t>(h.begin(), h.end()), three);
  struct Case {
    uint32_t rate;
    uint64_t frames;
    uint32_t riff, data;
  };
  for (const Case& c :
       {Case{48000, 0, 36, 0}, Case{192000, 1'000'000'000, 4'000'000'036u, 4'000'000'000u},
        Case{8000, 1'073'741'814, 0xFFFFFFFCu, 0xFFFFFFD8u},
        Case{8000, uint64_t{1} << 40, 0xFFFFFFFCu, 0xFFFFFFD8u}}) {
    const auto g = WavHeader(c.rate, c.frames);
    const auto le = [&](size_t at) {
      return uint32_t{g[at]} | uint32_t{g[at + 1]} << 8 | uint32_t{g[at + 2]} << 16 |
             uint32_t{g[at + 3]} << 24;
    };
    EXPECT_EQ(le(4), c.riff) << c.frames;
    EXPECT_EQ(le(24), c.rate);
    EXPECT_EQ(le(28), 4 * c.rate);
    EXPECT_EQ(le(40), c.data) << c.frames;
  }
}

TEST(AudioFile, WritesWavOrFlacByName) {
  EXPECT_EQ(AudioFormatFor("a.WAV"), "wav");
  EXPECT_EQ(AudioFormatFor("b.flac"), "flac");
  EXPECT_EQ(AudioFormatFor("c.mp3"), "");
  const auto dir =
      std::filesystem::temp_directory_path() / ("md_audio_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"out.wav", "out.flac"}) {
    const std::string path = (dir / name).string();
    std::string error;
    auto file = AudioFile::Create(path, 44100, &error);
    ASSERT_NE(file, nullptr) << error;
    pc::Machine machine;
    machine.SetAudioSink(file.get());
    machine.bus.Out8(0x43, 0xB6);  // a speaker tone, so the file is not silent
    machine.bus.Out8(0x42, 0xA9);
    machine.bus.Out8(0x42, 0x04);
    machine.bus.Out8(0x61, 0x03);
    machine.RunUntil(pc::kNanosPerSecond / 2);
    ASSERT_TRUE(file->Close(&error)) << error;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.frames, 22050);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK,
              std::string(name).ends_with("flac") ? SF_FORMAT_FLAC : SF_FORMAT_WAV);
    std::vector<short> data(2 * 22050);
    EXPECT_EQ(sf_readf_short(f, data.data(), 22050), 22050);
    int peak = 0;
    for (short s : data) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 1000);
    sf_close(f);
    if (std::string(name).ends_with("wav")) {
      std::ifstream in(path, std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      ASSERT_EQ(bytes.size(), kWavHeaderBytes + 4 * 22050);
      const auto h = WavHeader(44100, 22050);
      EXPECT_TRUE(std::equal(h.begin(), h.end(), bytes.begin()));
      EXPECT_EQ(bytes[kWavHeaderBytes + 2 * 1000], static_cast<uint8_t>(data[1000]));
      EXPECT_EQ(bytes[kWavHeaderBytes + 2 * 1000 + 1], static_cast<uint8_t>(data[1000] >> 8));
    }
  }
  std::string error;
  EXPECT_EQ(AudioFile::Create((dir / "no" / "such" / "x.wav").string(), 44100, &error), nullptr);
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

// A pipe cannot be written twice: its header says "as long as a WAV file can be", and every
// sample follows it.
TEST(AudioFile, AWavFileIntoAPipe) {
  const auto dir = std::filesystem::temp_directory_path() / ("md_pipe_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "pipe.wav").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::vector<uint8_t> got;
  std::thread reader([&] {
    std::ifstream in(path, std::ios::binary);
    got.assign(std::istreambuf_iterator<char>(in), {});
  });
  std::string error;
  auto file = AudioFile::Create(path, 22050, &error);
  ASSERT_NE(file, nullptr) << error;
  std::vector<int16_t> frames(2 * 3000);
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i * 7 - 20000);
  file->Write(frames.data(), 3000);
  EXPECT_TRUE(file->Close(&error)) << error;
  reader.join();
  ASSERT_EQ(got.size(), kWavHeaderBytes + 4 * 3000);
  const auto h = WavHeader(22050, ~uint64_t{0});
  EXPECT_TRUE(std::equal(h.begin(), h.end(), got.begin()));
  EXPECT_EQ(got[40] | got[41] << 8 | got[42] << 16 | static_cast<uint32_t>(got[43]) << 24,
            0xFFFFFFD8u);
  size_t differ = 0;
  for (size_t i = 0; i < frames.size(); ++i)
    differ += (got[kWavHeaderBytes + 2 * i] | got[kWavHeaderBytes + 2 * i + 1] << 8) !=
              static_cast<uint16_t>(frames[i]);
  EXPECT_EQ(differ, 0u) << "the samples, little-endian";
  std::filesystem::remove_all(dir);
}

// A disk that fills up is a failed render, said at the close, not a short file called written.
TEST(AudioFile, AFullDiskIsAFailedWrite) {
  const auto dir = std::filesystem::temp_directory_path() / ("md_full_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "full.wav").string();
  std::filesystem::create_symlink("/dev/full", path);
  std::string error;
  auto file = AudioFile::Create(path, 44100, &error);
  ASSERT_NE(file, nullptr) << error;
  const std::vector<int16_t> frames(2 * 44100, 1000);
  file->Write(frames.data(), 44100);
  EXPECT_FALSE(file->Close(&error));
  EXPECT_EQ(error, "writing " + path + " failed: No space left on device");
  EXPECT_FALSE(file->Close(&error)) << "stays failed";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace host
