// Any bytes as the information text, drawn by the ANSI writer and shown by the viewer under a
// few key scripts: nothing is written outside the text plane (0xB8000..0xC7FFF) but the BIOS
// tick count and key buffer, and the DOS memory arena stays as it was.
//
// Input: an option byte, then the text.
//   options bits 0-2  the key script
//           bit 3     the text is only drawn, not shown
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ansi/ansi_writer.h"
#include "driver/info_viewer.h"
#include "fuzz/fuzz_input.h"
#include "host/program/key_script.h"
#include "pc/machine/machine.h"

namespace {

constexpr const char* kKeyScripts[8] = {
    "Esc; Esc",
    "",  // the intro runs to its end, then Escape
    ("wait 3f; a; PgDn; PgDn; wait 20f; End; wait 10f; Up; Up; PgUp; wait 20f; Home; Down; "
     "wait 5f; Esc"),
    "wait 40f; End; PgUp; PgUp; PgUp; wait 30f; PgDn; wait 30f; Esc",
    "Space; Down; Down; Down; Down; wait 60f; Enter; Up; wait 10f; Esc",
    "wait 2f; End; wait 2f; End; Home; wait 2f; Home; End; PgDn; PgDn; PgDn; wait 50f; Esc",
    "a; b; c; Esc",
    "wait 1f; Esc",
};

// The memory that must come out unchanged: all but the text plane, the BIOS key buffer with
// its pointers, and the BIOS tick count with its midnight flag, which the machine itself moves.
struct Range {
  uint32_t from, to;
};
constexpr Range kKept[] = {{0, 0x41A},
                           {0x43E, 0x46C},
                           {0x471, pc::kTextPlaneBase},
                           {pc::kTextPlaneBase + pc::kTextPlaneSize, pc::kMemorySize}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static test::TempDisk disk;
  fuzz::Options options(data, size);
  const uint8_t flags = options.Take();
  fuzz::WriteModule(disk, "INFO.ANS", options.Rest());

  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  pc::Machine machine(config);
  std::string error;
  const auto script = host::ParseKeyScript(kKeyScripts[flags & 7], &error);
  if (!script) std::abort();
  machine.keyboard.SetScript(*script);
  ansi::AnsiWriter writer(machine.memory, machine.runtime);
  writer.AnsiInit();
  machine.RunUntil(pc::Millis(1));  // keys scripted at 0 are in the buffer

  const uint16_t freeAtStart = machine.dos.Allocate(0xFFFF).largest;
  const std::vector<uint8_t> before(machine.memory.data(), machine.memory.data() + pc::kMemorySize);
  if (flags & 8) {
    driver::DrawInfoText(machine.runtime, writer, "INFO.ANS");
  } else {
    driver::RunInfoViewer(machine.facade(), writer, "INFO.ANS");
  }
  const uint8_t* after = machine.memory.data();
  for (const Range& r : kKept)
    if (std::memcmp(before.data() + r.from, after + r.from, r.to - r.from) != 0) std::abort();
  if (machine.dos.Allocate(0xFFFF).largest != freeAtStart) std::abort();
  return 0;
}
