// The loader front end's own costs (packing rows, a load up to recognition) and whole loads of
// busy MOD, S3M and XM songs, samples sent up by programmed I/O.
#include <benchmark/benchmark.h>

#include <string>

#include "pc/machine/machine.h"
#include "player/core/packed_row.h"
#include "player/load/blocks.h"
#include "player/load/front_end.h"
#include "player/load/pack_row.h"
#include "player/player.h"
#include "tests/support/mod_builder.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/temp_disk.h"
#include "tests/support/xm_builder.h"

namespace {

void BM_PackRowFull(benchmark::State& state) {
  pc::Machine machine;
  player::Player p(machine.facade());
  for (auto _ : state) {
    p.loader.patternWrite = {0x2000, 0};
    for (int r = 0; r < 64; ++r) {
      for (auto& e : p.rowBuffer) e = {0x40, 1, 0x0A, 0x12, 0x30};
      player::load::PackRow(p);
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

// Loads the file again and again; counts loads and the file's bytes.
void LoadRepeatedly(benchmark::State& state, const std::vector<uint8_t>& file) {
  test::TempDisk disk;
  disk.Write("SONG.DAT", file);
  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  pc::Machine machine(config);
  player::Player p(machine.facade());
  for (auto _ : state) {
    p.loader.startOffset = 0;
    const auto e = player::load::DetectAndLoad(p, "SONG.DAT");
    if (e != player::core::PlayerError::kLoaded) state.SkipWithError("the song did not load");
    player::load::ReleaseSongBlocks(p);
  }
  state.SetItemsProcessed(state.iterations());  // loads
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// 8 channels, 32 patterns with a note and an effect in every cell, 31 samples of 8 KB.
void BM_LoadBusyMod(benchmark::State& state) {
  test::ModModule m;
  m.signature = "8CHN";
  m.channels = 8;
  for (uint8_t i = 0; i < 32; ++i) m.orders.push_back(i);
  m.patterns.resize(32);
  for (auto& pattern : m.patterns)
    for (uint8_t r = 0; r < 64; ++r)
      for (uint8_t c = 0; c < 8; ++c)
        pattern.cells.push_back(test::ModCell{.row = r,
                                              .channel = c,
                                              .period = 428,
                                              .sample = static_cast<uint8_t>(1 + (r + c) % 31),
                                              .command = 0xA,
                                              .param = 0x12});
  for (int k = 0; k < 31; ++k)
    m.samples.push_back(test::ModSample{.data = std::vector<int8_t>(8192, 9)});
  LoadRepeatedly(state, test::BuildMod(m));
}
BENCHMARK(BM_LoadBusyMod)->Unit(benchmark::kMillisecond);

// 16 channels, 32 patterns with a note, a volume and a command in every cell, 31 samples of
// 8 KB frames, every other one 16-bit.
void BM_LoadBusyS3m(benchmark::State& state) {
  test::S3mModule m;
  m.channelSettings.fill(0xFF);
  for (uint8_t c = 0; c < 16; ++c)
    m.channelSettings[c] = static_cast<uint8_t>(c % 2 ? 8 + c / 2 : c / 2);
  m.orders.clear();
  for (uint8_t i = 0; i < 32; ++i) m.orders.push_back(i);
  m.orders.push_back(0xFF);
  m.patterns.resize(32);
  for (auto& pattern : m.patterns)
    for (uint8_t r = 0; r < 64; ++r)
      for (uint8_t c = 0; c < 16; ++c)
        pattern.events.push_back(
            test::S3mEvent{.row = r,
                           .channel = c,
                           .note = 0x40,
                           .instrument = static_cast<uint8_t>(1 + (r + c) % 31),
                           .volume = 40,
                           .command = test::S3mCommand('D'),
                           .info = 0x03});
  for (int k = 0; k < 31; ++k)
    m.instruments.push_back(
        test::S3mSample{.data = std::vector<uint8_t>(k % 2 ? 16384 : 8192, 0x90),
                        .flags = static_cast<uint8_t>(k % 2 ? 4 : 0)});
  LoadRepeatedly(state, test::BuildS3m(m));
}
BENCHMARK(BM_LoadBusyS3m)->Unit(benchmark::kMillisecond);

// A large song: 32 channels, 32 patterns with a note, a volume and a command in every cell,
// 16 instruments of one 16-bit looped sample of 24000 frames (750 KB of sound memory).
void BM_LoadLargeXm(benchmark::State& state) {
  test::XmModule m;
  m.channels = 32;
  m.orders.clear();
  for (uint8_t i = 0; i < 32; ++i) m.orders.push_back(i);
  m.patterns.resize(32);
  for (auto& pattern : m.patterns)
    for (uint8_t r = 0; r < 64; ++r)
      for (uint8_t c = 0; c < 32; ++c)
        pattern.events.push_back(test::XmEvent{.row = r,
                                               .channel = c,
                                               .note = static_cast<uint8_t>(25 + (r + c) % 48),
                                               .instrument = static_cast<uint8_t>(1 + c % 16),
                                               .volume = test::XmVolume(40),
                                               .type = 0xA,
                                               .param = 0x12});
  for (int i = 0; i < 16; ++i) {
    test::XmInstrument in;
    in.volumeEnvelope = {.points = {{0, 64}, {8, 40}, {30, 20}}, .type = 1};
    in.samples = {test::XmSample{.data = test::SineWave(24000, 40 + 4 * i, 20000),
                                 .sixteenBit = true,
                                 .loopStart = 0,
                                 .loopLength = 48000,
                                 .loopType = 1}};
    m.instruments.push_back(in);
  }
  LoadRepeatedly(state, test::BuildXm(m));
}
BENCHMARK(BM_LoadLargeXm)->Unit(benchmark::kMillisecond);

}  // namespace
