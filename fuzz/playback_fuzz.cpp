// Any file as a module (MOD, S3M or XM), loaded with a card on IRQ 11 and DMA 1: a song that
// loads plays two seconds of the sequencer (about 2500 interrupts) without a fault and stops,
// giving back its interrupt and its memory.
//
// Input: an option byte, then the file.
//   options bit 0  the load with upload; without it the samples are placed but not sent, and
//                  the file runs on with 64 MB of zeros, so a module cut short still plays
//           bit 1  the interval timer drives the music instead of the card's Timer 1
//           bit 2  every speed command stays a speed command
//           bit 3  Amiga period limits
//           bit 4  pan effects on
//           bit 5  a speed of 0 stops the song
//           bit 6  after a second, a jump to the order in the next byte
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "pc/machine/machine.h"
#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "player/control/runtime_control.h"
#include "player/player.h"

namespace {
constexpr uint64_t kHoles = 64ull << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDisk disk;
  fuzz::Options options(data, size);
  const uint8_t flags = options.Take();
  const uint8_t jumpTo = options.Take();
  const bool upload = flags & 1;
  fuzz::WriteModule(disk, "SONG.MOD", options.Rest(), upload ? 0 : kHoles);
  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  config.gusIrq = 11;
  config.gusDma = 1;
  // The sequencer is what runs here; a low mixing rate keeps the card's share small.
  config.audioRate = 11025;
  pc::Machine machine(config);
  player::Player p(machine.facade());
  player::control::SetGusIrq(p, 11);
  player::control::SetGusDma(p, 1);
  namespace c = player::control;
  c::SetSpeedOnlyFxx(p, (flags >> 2) & 1);
  const uint16_t freeAtStart = machine.dos.Allocate(0xFFFF).largest;
  const auto result =
      upload ? c::LoadModule(p, "SONG.MOD", 0, 1) : c::LoadModuleNoUpload(p, "SONG.MOD", 0, 1);
  if (result == c::PlayerError::kLoaded) {
    c::SetAmigaLimits(p, (flags >> 3) & 1);
    c::SetPanEffects(p, (flags >> 4) & 1);
    c::SetStopOnSpeedZero(p, (flags >> 5) & 1);
    c::StartPlayback(p, 255, 36, (flags & 2) ? 0 : 1);
    machine.WaitUntil(machine.Now() + pc::kNanosPerSecond);
    if (flags & 0x40) c::JumpToOrder(p, jumpTo);
    machine.WaitUntil(machine.Now() + pc::kNanosPerSecond);
    c::StopPlayback(p);
  }
  c::ShutdownPlayer(p);
  if (machine.dos.Allocate(0xFFFF).largest != freeAtStart) std::abort();
  return 0;
}
