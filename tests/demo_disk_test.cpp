// The demo disk through the whole system in virtual time: the main line, the viewer and the
// player on the emulated PC, as the program runs them, with a user's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/main_line.h"
#include "pc/machine/machine.h"
#include "pc/runtime/runtime.h"
#include "tests/support/audio_capture.h"
#include "tests/support/key_presses.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"

namespace {

constexpr int kRows = 93;  // the demo's information text
constexpr uint32_t kBottom = (kRows - 25) * 16;
constexpr double kFadeEnd = 64 * 0.042;  // playback starts after the fade

std::string DemoFile(const char* name) {
  std::ifstream in(test::SourceDir() / "demo" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Shot {
  uint64_t number;
  uint32_t line;  // the scroll position shown: start row * 16 + preset row scan
  uint16_t firstCell;
};

struct DemoRun {
  explicit DemoRun(std::vector<std::string> env = {}, bool withModule = true, bool withInfo = true)
      : machine(Config(disk, std::move(env))) {
    disk.Write("CONFIG.KTZ", DemoFile("CONFIG.KTZ"));
    if (withModule) disk.Write("DEMO.XM", DemoFile("DEMO.XM"));
    if (withInfo) disk.Write("INFO.ANS", DemoFile("INFO.ANS"));
    machine.SetAudioSink(&audio);
    machine.vga.SetFrameObserver([this](const pc::Frame& f) {
      shots.push_back({f.number, static_cast<uint32_t>(f.startAddress / 80 * 16 + f.presetRowScan),
                       f.cells[1]});
    });
    machine.keyboard.SetScript(test::KeyPresses()
                                   .Wait(pc::Millis(6000))
                                   .Press(pc::keys::kPageDown)
                                   .Press(pc::keys::kPageDown)
                                   .Press(pc::keys::kPageDown)
                                   .Wait(pc::Millis(3000))
                                   .Press(pc::keys::kPageUp)
                                   .Press(pc::keys::kPageUp)
                                   .Wait(pc::Millis(3000))
                                   .Press(pc::keys::kEscape));
    vectorsBefore = Vectors();
    maskBefore = machine.pic.mask();
    mixControlBefore = machine.gf1.mixControl();
  }
  static pc::MachineConfig Config(const test::TempDisk& d, std::vector<std::string> env) {
    pc::MachineConfig c;
    c.diskRoot = d.root().string();
    c.environment = std::move(env);
    return c;
  }
  std::vector<uint32_t> Vectors() const {
    std::vector<uint32_t> v;
    for (uint32_t n = 0; n < 256; ++n) v.push_back(machine.memory.Read32(4 * n));
    return v;
  }
  driver::MainLineResult Go() {
    driver::Program program(machine.facade());
    const auto r =
        program.RunMainLine([this](std::string_view line) { messages.emplace_back(line); });
    machine.runtime.RunExitProcs();
    return r;
  }
  // The level of [from, to) seconds, both sides.
  int32_t PeakIn(double from, double to) const {
    const uint32_t rate = machine.audioRate();
    return std::max(test::Peak(audio.Channel(0, size_t(from * rate), size_t(to * rate))),
                    test::Peak(audio.Channel(1, size_t(from * rate), size_t(to * rate))));
  }
  // Where notes begin: the level over the last 10 ms (both sides), looked at every 1 ms,
  // rising by half within 5 ms to above a floor.
  std::vector<double> Onsets(double until) const {
    const uint32_t rate = machine.audioRate(), step = rate / 1000;
    std::vector<int32_t> level;
    for (size_t f = 0; (f + 1) * 2 <= audio.samples.size() && f < until * rate; f += step) {
      int32_t peak = 0;
      for (size_t i = f >= 10 * step ? f - 10 * step : 0;
           i < f + step && 2 * i + 1 < audio.samples.size(); ++i)
        peak = std::max({peak, std::abs(int32_t{audio.samples[2 * i]}),
                         std::abs(int32_t{audio.samples[2 * i + 1]})});
      level.push_back(peak);
    }
    std::vector<double> onsets;
    for (size_t ms = 5; ms < level.size(); ++ms) {
      const bool rising = level[ms] > 2000 && level[ms] > level[ms - 5] * 3 / 2 + 500;
      if (rising && (onsets.empty() || ms - static_cast<size_t>(onsets.back() * 1000) > 20))
        onsets.push_back(ms / 1000.0);
    }
    return onsets;
  }
  test::TempDisk disk;
  pc::Machine machine;
  test::AudioCapture audio;
  std::vector<Shot> shots;
  std::vector<std::string> messages;
  std::vector<uint32_t> vectorsBefore;
  uint8_t mixControlBefore = 0;
  uint16_t maskBefore = 0;
};

TEST(DemoDisk, IntroScrollingBounceAndMusicThenEverythingPutBack) {
  DemoRun run;
  run.machine.bus.StartTrace(false);
  const auto r = run.Go();
  size_t dacWrites = 0;
  for (const auto& a : run.machine.bus.StopTrace()) dacWrites += a.port == 0x3C9;
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(dacWrites, 64u * 65 * 3 + 256 * 3);  // the fade's steps, then the restore

  // Frames: the text's first row (its frame's corner) at the top when the intro starts, the
  // intro a row a frame down to the bottom and back, then pixel-line scrolling that bounces.
  const auto firstText = std::find_if(run.shots.begin(), run.shots.end(),
                                      [](const Shot& s) { return s.firstCell == (0x0900 | 0xC9); });
  ASSERT_NE(firstText, run.shots.end());
  EXPECT_EQ(firstText->line, 0u);
  const auto bottom =
      std::find_if(firstText, run.shots.end(), [](const Shot& s) { return s.line == kBottom; });
  ASSERT_NE(bottom, run.shots.end());
  for (auto s = bottom - (kRows - 25); s != bottom; ++s) EXPECT_EQ((s + 1)->line - s->line, 16u);
  const auto top = std::find_if(bottom, run.shots.end(), [](const Shot& s) { return s.line == 0; });
  ASSERT_NE(top, run.shots.end());
  EXPECT_LE(top - bottom, kRows - 25 + 1);
  // After the page keys: positions between rows, the bottom reached and left again.
  const auto moving = std::find_if(top, run.shots.end(), [](const Shot& s) { return s.line; });
  ASSERT_NE(moving, run.shots.end());
  EXPECT_TRUE(std::any_of(moving, run.shots.end(), [](const Shot& s) { return s.line % 16; }));
  const auto bounce =
      std::find_if(moving, run.shots.end(), [](const Shot& s) { return s.line == kBottom; });
  ASSERT_NE(bounce, run.shots.end());
  ASSERT_LT(bounce + 2, run.shots.end());
  EXPECT_LT((bounce + 2)->line, kBottom) << "back from the bottom";
  EXPECT_EQ(run.shots.back().line, 0u);  // scrolled back to the top at the end

  // The music: silent during the fade, then sounding in every half second the viewer runs.
  EXPECT_EQ(run.PeakIn(0, kFadeEnd - 0.01), 0);
  const auto onsets = run.Onsets(13);
  ASSERT_FALSE(onsets.empty());
  EXPECT_GT(onsets[0], kFadeEnd);
  EXPECT_LT(onsets[0], kFadeEnd + 0.2);  // the first row, on the song's sixth tick
  for (double t = kFadeEnd + 0.2; t + 0.5 < 12; t += 0.5)
    EXPECT_GT(run.PeakIn(t, t + 0.5), 1000) << "at " << t << " s";

  // Everything the player took is given back.
  EXPECT_EQ(run.machine.pic.mask(), run.maskBefore);
  EXPECT_EQ(run.Vectors(), run.vectorsBefore);
  EXPECT_EQ(run.machine.pit.divisor(0), 65536u);
  EXPECT_EQ(run.machine.gf1.mixControl(), run.mixControlBefore);
}

TEST(DemoDisk, TheIntervalTimerPlaysTheSameNotesAsTheCardTimer) {
  DemoRun card({"ULTRASND=220,1,1,11,7"}), pit({"ULTRASND=220,1,1,0,7"});
  card.Go();
  pit.Go();
  // The intro pattern and the verse's first bars, where every note stands out of the mix.
  const auto a = card.Onsets(8.5), b = pit.Onsets(8.5);
  ASSERT_GE(a.size(), 5u);
  EXPECT_EQ(a.size(), b.size());
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    EXPECT_NEAR(a[i], b[i], 0.002) << "note " << i;
  EXPECT_EQ(card.Vectors(), card.vectorsBefore);
  EXPECT_EQ(pit.Vectors(), pit.vectorsBefore);
  EXPECT_EQ(pit.machine.pit.divisor(0), 65536u);
  EXPECT_EQ(card.machine.gf1.mixControl(), card.mixControlBefore);
  EXPECT_EQ(pit.machine.gf1.mixControl(), pit.mixControlBefore);
}

TEST(DemoDisk, WithoutItsModuleTheViewerRunsSilently) {
  DemoRun run({}, false);
  const auto r = run.Go();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(run.messages,
            std::vector<std::string>{"musicdisk: cannot play DEMO.XM: the file cannot be opened "
                                     "(there is no such file)"});
  EXPECT_EQ(run.PeakIn(0, 12), 0);
  EXPECT_TRUE(std::any_of(run.shots.begin(), run.shots.end(),
                          [](const Shot& s) { return s.line == kBottom; }));
}

TEST(DemoDisk, WithoutItsTextTheFatalStopComesAfterPlaybackStopped) {
  DemoRun run({"ULTRASND=220,1,1,11,7"}, true, false);
  try {
    run.Go();
    ADD_FAILURE() << "no fatal stop";
  } catch (const pc::FatalIoError& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.fileName, "INFO.ANS");
  }
  EXPECT_EQ(run.machine.pic.mask(), run.maskBefore);
  EXPECT_EQ(run.Vectors(), run.vectorsBefore);
  EXPECT_EQ(run.machine.pit.divisor(0), 65536u);
  // Nothing plays after the stop: time goes on, the card is silent.
  const double stopped = double(run.machine.Now()) / pc::kNanosPerSecond;
  run.machine.RunUntil(run.machine.Now() + pc::Millis(1000));
  EXPECT_EQ(run.PeakIn(stopped + 0.05, stopped + 1), 0);
}

}  // namespace
