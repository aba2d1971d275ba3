// The loader front end on any bytes: whatever the file holds, the load ends with a code, the
// file closed and no block held unless the code says so.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pc/machine/machine.h"
#include "player/control/entry_points.h"
#include "tests/support/temp_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDisk disk;
  disk.Write("FUZZ.MOD", std::string_view(reinterpret_cast<const char*>(data), size));
  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  pc::Machine machine(config);
  player::Player p(machine.facade());
  const uint16_t freeAtStart = machine.dos.Allocate(0xFFFF).largest;
  const auto e = player::control::LoadModule(p, "FUZZ.MOD", size > 7 ? data[7] : 0, 0);
  // The file is closed: the next open gets the first file handle.
  const auto probe = machine.dos.Open("FUZZ.MOD", 0);
  if (!probe.ok() || probe.value != pc::kFirstFileHandle) std::abort();
  machine.dos.Close(static_cast<uint16_t>(probe.value));
  const bool keeps =
      e == player::control::PlayerError::kLoaded || e == player::control::PlayerError::kReadError;
  if (!keeps && (p.song.patternBlock != 0 || !p.song.instrumentTable[0].IsNull())) std::abort();
  player::control::ShutdownPlayer(p);
  if (machine.dos.Allocate(0xFFFF).largest != freeAtStart) std::abort();
  return 0;
}
