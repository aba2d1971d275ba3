// A whole song rendered in virtual time through the emulated card: the notes come out at
// the expected times and pitches, on either interrupt source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/control/playback.h"
#include "tests/support/song_fixture.h"
#include "tests/support/source_dir.h"

namespace player {
namespace {

using test::XmEvent;
using test::XmModule;
using test::XmNote;
using test::XmPattern;

class Capture : public pc::AudioSink {
 public:
  void Write(const int16_t* stereo, size_t frames) override {
    for (size_t i = 0; i < frames; ++i) mono.push_back((stereo[2 * i] + stereo[2 * i + 1]) / 2);
  }
  std::vector<int32_t> mono;
};

constexpr uint32_t kRate = 44100;

// Start times (seconds) where the level rises out of near-silence, in 2 ms windows.
std::vector<double> Onsets(const std::vector<int32_t>& s) {
  constexpr size_t kWindow = kRate / 500;
  std::vector<double> onsets;
  bool quiet = true;
  for (size_t w = 0; w + kWindow <= s.size(); w += kWindow) {
    int32_t peak = 0;
    for (size_t i = w; i < w + kWindow; ++i) peak = std::max(peak, std::abs(s[i]));
    if (quiet && peak > 2000) {
      onsets.push_back(static_cast<double>(w) / kRate);
      quiet = false;
    } else if (!quiet && peak < 200) {
      quiet = true;
    }
  }
  return onsets;
}

// Frequency from the rising zero crossings between two times.
double Pitch(const std::vector<int32_t>& s, double from, double to) {
  const size_t a = static_cast<size_t>(from * kRate), b = static_cast<size_t>(to * kRate);
  std::vector<size_t> rises;
  for (size_t i = a + 1; i < b && i < s.size(); ++i)
    if (s[i - 1] < 0 && s[i] >= 0) rises.push_back(i);
  if (rises.size() < 2) return 0;
  return (rises.size() - 1) * static_cast<double>(kRate) / (rises.back() - rises.front());
}

// Three notes, each followed by a key-off: C-4, A-4, C-5 on rows 0, 8 and 16.
XmModule Tune() {
  XmModule m;
  m.channels = 1;
  m.speed = 6;
  m.tempo = 125;
  m.patterns = {XmPattern{.rows = 32,
                          .events = {XmEvent{.row = 0, .note = XmNote("C-4"), .instrument = 1},
                                     XmEvent{.row = 4, .note = 97},
                                     XmEvent{.row = 8, .note = XmNote("A-4"), .instrument = 1},
                                     XmEvent{.row = 12, .note = 97},
                                     XmEvent{.row = 16, .note = XmNote("C-5"), .instrument = 1},
                                     XmEvent{.row = 20, .note = 97}}}};
  test::XmInstrument in;
  // One cycle of 32 samples at 8363 Hz: C-4 sounds at 261.3 Hz.
  in.samples = {test::XmSample{
      .data = test::SineWave(32, 32, 30000), .sixteenBit = true, .loopLength = 64, .loopType = 1}};
  m.instruments = {in};
  return m;
}

struct Rendered {
  std::vector<double> onsets;
  std::vector<int32_t> audio;
};

Rendered Render(uint8_t irq, uint8_t cardTimer) {
  pc::MachineConfig config;
  config.audioRate = kRate;
  config.gusIrq = irq;
  test::SongFixture f(config);
  EXPECT_EQ(f.Load(Tune()), core::PlayerError::kLoaded);
  f.p().gus.irq = irq;
  Capture capture;
  f.machine().SetAudioSink(&capture);
  control::StartPlayback(f.p(), 255, 36, cardTimer);
  f.machine().RunUntil(f.machine().Now() + pc::Millis(3000));
  control::StopPlayback(f.p());
  return {Onsets(capture.mono), capture.mono};
}

TEST(Render, NotesAtTheirTimesAndPitches) {
  constexpr double kRow = 6.0 / 50;  // speed 6 at 50 ticks a second
  for (auto [irq, cardTimer] : {std::pair<uint8_t, uint8_t>{0, 0}, {7, 1}}) {
    const Rendered r = Render(irq, cardTimer);
    ASSERT_EQ(r.onsets.size(), 3u) << int(irq);
    // The first row comes on the 6th tick; the voice starts 5 interrupts after it.
    const double first = cardTimer ? (26 + 125 + 5) / 1250.0 : (21 + 100 + 5) / 1000.15;
    const double expectedPitch[3] = {8363.0 / 32, 8363.0 / 32 * std::pow(2, 9 / 12.0), 8363.0 / 16};
    for (int n = 0; n < 3; ++n) {
      const double at = first + n * 8 * kRow;
      EXPECT_NEAR(r.onsets[n], at, 0.003) << int(irq) << " note " << n;
      EXPECT_NEAR(Pitch(r.audio, at + 0.05, at + 0.4), expectedPitch[n], 1.5)
          << int(irq) << " note " << n;
    }
  }
}

}  // namespace
}  // namespace player

namespace player {
namespace {

// The demo disk's own tune: it loads and is heard from its first bar, on every channel's
// entry into the mix.
TEST(Render, TheDemoTunePlays) {
  std::ifstream in(test::SourceDir() / "demo/DEMO.XM", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1084u);
  pc::MachineConfig config;
  config.audioRate = kRate;
  test::SongFixture f(config);
  ASSERT_EQ(f.Load(bytes, "DEMO.XM"), core::PlayerError::kLoaded);
  EXPECT_EQ(f.p().song.channelsUsed, 6);
  Capture capture;
  f.machine().SetAudioSink(&capture);
  control::StartPlayback(f.p(), 255, 36, 0);
  f.machine().RunUntil(f.machine().Now() + pc::Millis(4000));
  control::StopPlayback(f.p());
  ASSERT_EQ(capture.mono.size(), 4u * kRate);
  // Every half second has sound in it.
  for (size_t s = 0; s + kRate / 2 <= capture.mono.size(); s += kRate / 2) {
    int32_t peak = 0;
    for (size_t i = s; i < s + kRate / 2; ++i) peak = std::max(peak, std::abs(capture.mono[i]));
    EXPECT_GT(peak, 1000) << "at " << static_cast<double>(s) / kRate << " s";
  }
  EXPECT_GE(Onsets(capture.mono).size(), 1u);
}

}  // namespace
}  // namespace player
