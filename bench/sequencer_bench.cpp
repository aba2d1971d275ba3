// The sequencer's cost: one interrupt with 32 channels playing, and whole songs rendered in
// virtual time as a multiple of real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "player/control/playback.h"
#include "tests/support/song_fixture.h"
#include "tests/support/source_dir.h"

namespace {

using test::XmEvent;
using test::XmModule;
using test::XmPattern;

// A busy song: every channel starts a note on every other row, with a vibrato between, over
// four 64-row patterns; one looped sample per instrument.
XmModule BusySong(uint16_t channels) {
  XmModule m;
  m.channels = channels;
  m.speed = 6;
  m.tempo = 125;
  m.orders = {0, 1, 2, 3};
  for (int p = 0; p < 4; ++p) {
    XmPattern pat;
    for (uint8_t r = 0; r < 64; ++r)
      for (uint8_t c = 0; c < channels; ++c) {
        if (r % 2 == 0) {
          pat.events.push_back(XmEvent{.row = r,
                                       .channel = c,
                                       .note = static_cast<uint8_t>(37 + (r + c + p) % 24),
                                       .instrument = static_cast<uint8_t>(1 + c % 2)});
        } else {
          pat.events.push_back(XmEvent{.row = r, .channel = c, .type = 0x4, .param = 0x34});
        }
      }
    m.patterns.push_back(pat);
  }
  for (int i = 0; i < 2; ++i) {
    test::XmInstrument in;
    in.volumeEnvelope = {.points = {{0, 64}, {8, 40}, {30, 20}}, .type = 1};
    in.samples = {test::XmSample{.data = test::SineWave(2000, 32 + 8 * i, 20000),
                                 .sixteenBit = true,
                                 .loopStart = 0,
                                 .loopLength = 4000,
                                 .loopType = 1}};
    m.instruments.push_back(in);
  }
  return m;
}

void OneInterrupt32Channels(benchmark::State& state) {
  test::SongFixture f;
  if (f.Load(BusySong(32)) != player::control::PlayerError::kLoaded) {
    state.SkipWithError("load failed");
    return;
  }
  f.p().gus.irq = 0;
  player::control::StartPlayback(f.p(), 255, 36, 0);
  for (auto _ : state) f.p().sequencerInterrupt.Run();
  state.SetLabel("average over ticks and the interrupts between them");
}
BENCHMARK(OneInterrupt32Channels);

std::vector<uint8_t> DemoTune() {
  std::ifstream in(test::SourceDir() / "demo/DEMO.XM", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Renders `seconds` of the song in virtual time with the interval timer driving playback;
// the counter is the speed as a multiple of real time.
void RenderSong(benchmark::State& state, uint16_t channels) {
  const std::vector<uint8_t> file = channels ? test::BuildXm(BusySong(channels)) : DemoTune();
  constexpr int kSeconds = 30;
  double multiple = 0;
  for (auto _ : state) {
    test::SongFixture f;  // mixing at 44100 Hz
    if (f.Load(file) != player::control::PlayerError::kLoaded) {
      state.SkipWithError("load failed");
      return;
    }
    f.p().gus.irq = 0;
    player::control::StartPlayback(f.p(), 255, 36, 0);
    const auto start = std::chrono::steady_clock::now();
    f.machine().RunUntil(f.machine().Now() + pc::Millis(kSeconds * 1000));
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    multiple = kSeconds / wall.count();
    player::control::StopPlayback(f.p());
  }
  state.counters["x_real_time"] = multiple;
}
BENCHMARK_CAPTURE(RenderSong, Xm32Channels, 32)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(RenderSong, Xm4Channels, 4)->Unit(benchmark::kMillisecond)->Iterations(3);
// The demo disk's tune (6 channels, short 8-bit loops and noise drums), from the source folder
// the benchmarks were built from or $MUSICDISK_SOURCE_DIR.
BENCHMARK_CAPTURE(RenderSong, DemoTune, 0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
