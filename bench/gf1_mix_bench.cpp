// Mixing cost of the card: one second of 44100 Hz stereo with N voices running, reported as a
// multiple of real time; the voices stepped at the card's rate (617400 / N, at least 14) and
// resampled.
#include <benchmark/benchmark.h>

#include <vector>

#include "pc/machine/machine.h"

namespace {

void Reg8(pc::Bus& bus, uint8_t reg, uint8_t v) {
  bus.Out8(0x323, reg);
  bus.Out8(0x325, v);
}
void Reg16(pc::Bus& bus, uint8_t reg, uint16_t v) {
  bus.Out8(0x323, reg);
  bus.Out16(0x324, v);
}
void Address(pc::Bus& bus, uint8_t reg, uint32_t a) {
  Reg16(bus, reg, static_cast<uint16_t>((a >> 7) & 0x1FFF));
  Reg16(bus, static_cast<uint8_t>(reg + 1), static_cast<uint16_t>((a & 0x7F) << 9));
}

void MixVoices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  pc::Machine m;
  const pc::gf1::MixPath path = m.gf1.UseMixPath(static_cast<pc::gf1::MixPath>(state.range(1)));
  state.SetLabel(path == pc::gf1::MixPath::kAvx512 ? "AVX-512"
                 : path == pc::gf1::MixPath::kAvx2 ? "AVX2"
                                                   : "one frame at a time");
  pc::Gf1& card = m.gf1;
  uint32_t seed = 1;
  for (uint8_t& b : card.memory()) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 24);
  }
  Reg8(m.bus, 0x0E, static_cast<uint8_t>(0xC0 + std::max(voices, 14) - 1));
  for (int v = 0; v < voices; ++v) {
    m.bus.Out8(0x322, static_cast<uint8_t>(v));
    const uint32_t start = static_cast<uint32_t>(v) * 0x8000;
    Address(m.bus, 0x0A, start);
    Address(m.bus, 0x02, start);
    Address(m.bus, 0x04, start + 0x4000 + 77 * static_cast<uint32_t>(v));
    Reg16(m.bus, 0x01, static_cast<uint16_t>(150 + 37 * v));
    Reg16(m.bus, 0x09, 0xE000);
    Reg8(m.bus, 0x0C, static_cast<uint8_t>(v & 15));
    Reg8(m.bus, 0x0D, 0x03);
    Reg8(m.bus, 0x00, static_cast<uint8_t>((v & 1) ? 0x18 : 0x08) | ((v & 2) ? 0x04 : 0));
  }
  constexpr size_t kFrames = 44100;
  std::vector<int32_t> out(2 * 1024);
  for (auto _ : state) {
    for (size_t done = 0; done < kFrames; done += 1024) {
      const size_t n = std::min<size_t>(1024, kFrames - done);
      std::fill_n(out.begin(), 2 * n, 0);
      card.Mix(out.data(), n, done, 44100);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Arguments: voices, the widest loops taken (0 one frame at a time, 1 eight, 2 sixteen).
BENCHMARK(MixVoices)
    ->ArgsProduct({{4, 8, 14, 16, 24, 32}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
