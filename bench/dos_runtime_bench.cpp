// DOS file reads into emulated memory, path lookups, console output and text file loading.
#include <benchmark/benchmark.h>

#include "pc/machine/machine.h"
#include "tests/support/temp_disk.h"

namespace {

pc::MachineConfig OnDisk(const test::TempDisk& disk) {
  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  return config;
}

void BM_DosRead64K(benchmark::State& state) {
  test::TempDisk disk;
  disk.Write("SONG.XM", std::string(65535, 'x'));
  pc::Machine machine(OnDisk(disk));
  const auto h = static_cast<uint16_t>(machine.dos.Open("song.xm", 0).value);
  for (auto _ : state) {
    machine.dos.Seek(h, 0, 0);
    benchmark::DoNotOptimize(machine.dos.Read(h, {0x9000, 0}, 65535));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65535);
}
BENCHMARK(BM_DosRead64K);

void BM_DosOpenNestedPath(benchmark::State& state) {
  test::TempDisk disk;
  for (int i = 0; i < 50; ++i) disk.Write("Music/Other" + std::to_string(i) + ".mod", "x");
  disk.Write("Music/Tune.MOD", "x");
  pc::Machine machine(OnDisk(disk));
  for (auto _ : state) {
    const auto r = machine.dos.Open("C:\\MUSIC\\TUNE.MOD", 0);
    machine.dos.Close(static_cast<uint16_t>(r.value));
  }
}
BENCHMARK(BM_DosOpenNestedPath);

void BM_ConsoleWriteLn(benchmark::State& state) {
  pc::Machine machine;
  const std::string line(79, 'c');
  for (auto _ : state) machine.runtime.WriteLn(line);  // scrolls once the window is full
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConsoleWriteLn);

void BM_TextFileReadAll(benchmark::State& state) {
  test::TempDisk disk;
  std::string text;
  while (text.size() < 32768) text += "\x1b[1;33mA line of information text\r\n";
  disk.Write("INFO.ANS", text);
  pc::Machine machine(OnDisk(disk));
  for (auto _ : state) {
    pc::Runtime::TextFile f;
    machine.runtime.Reset(f, "INFO.ANS");
    size_t n = 0;
    while (!machine.runtime.Eof(f)) {
      while (!machine.runtime.Eoln(f)) n += static_cast<uint8_t>(machine.runtime.ReadChar(f));
      machine.runtime.ReadLn(f);
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextFileReadAll);

}  // namespace
