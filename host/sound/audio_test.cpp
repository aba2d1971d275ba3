#include "host/sound/audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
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
  warnings.clear();
  auto none =
      OpenLiveAudio(AudioChoice::kNone, [&](std::string_view w) { warnings.emplace_back(w); });
  EXPECT_FALSE(none->sound());
  EXPECT_TRUE(warnings.empty()) << "asked for: no warning";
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
  }
  std::string error;
  EXPECT_EQ(AudioFile::Create((dir / "no" / "such" / "x.wav").string(), 44100, &error), nullptr);
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace host
