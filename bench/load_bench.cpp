// The loader front end's own costs: packing rows, and a load up to recognition.
#include <benchmark/benchmark.h>

#include <string>

#include "pc/machine/machine.h"
#include "player/core/packed_row.h"
#include "player/load/front_end.h"
#include "player/player.h"
#include "tests/support/temp_disk.h"

namespace {

void BM_PackRowFull(benchmark::State& state) {
  pc::Machine machine;
  player::Player p(machine.facade());
  for (auto _ : state) {
    p.loader.patternWrite = {0x2000, 0};
    for (int r = 0; r < 64; ++r) {
      for (auto& e : p.rowBuffer) e = {0x40, 1, 0x0A, 0x12, 0x30};
      player::core::PackRow(p);
    }
  }
  state.SetItemsProcessed(state.iterations() * 64);  // rows
  state.SetBytesProcessed(state.iterations() * 64 * player::core::kMaxPackedRow);
}
BENCHMARK(BM_PackRowFull);

void BM_DetectAndLoadUnknownFormat(benchmark::State& state) {
  test::TempDisk disk;
  disk.Write("NOTAMOD.BIN", std::string(4096, 'x'));
  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  pc::Machine machine(config);
  player::Player p(machine.facade());
  for (auto _ : state) {
    const auto e = player::load::DetectAndLoad(p, "notamod.bin");
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(state.iterations());  // loads
}
BENCHMARK(BM_DetectAndLoadUnknownFormat);

}  // namespace
