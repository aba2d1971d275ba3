// Any file as a module, loaded with a card on IRQ 11 and DMA 1: a song that loads plays two
// seconds of the sequencer without a fault and stops.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/machine/machine.h"
#include "pc/runtime/runtime.h"
#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "player/player.h"
#include "tests/support/temp_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDisk disk;
  disk.Write("SONG.MOD", std::string_view(reinterpret_cast<const char*>(data), size));
  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  config.gusIrq = 11;
  config.gusDma = 1;
  pc::Machine machine(config);
  player::Player p(machine.facade());
  player::control::SetGusIrq(p, 11);
  player::control::SetGusDma(p, 1);
  const auto result = player::control::LoadModule(p, "SONG.MOD", 0, 1);
  if (result == player::control::PlayerError::kLoaded) {
    player::control::StartPlayback(p, 255, 36, 1);
    machine.WaitUntil(machine.Now() + 2 * pc::kNanosPerSecond);
    player::control::StopPlayback(p);
  }
  player::control::ShutdownPlayer(p);
  return 0;
}
