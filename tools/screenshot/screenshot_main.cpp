// screenshot: the demo disk's screen at a moment of a virtual-time run, drawn by the window's
// own frame renderer, as a PNG (the README's picture).
//   screenshot DISK_DIR SECONDS OUT.png
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "driver/main_line.h"
#include "host/program/dos_prompt.h"
#include "host/screen/frame_render.h"
#include "pc/machine/machine.h"
#include "tools/screenshot/png_file.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: screenshot DISK_DIR SECONDS OUT.png\n";
    return 64;
  }
  const double seconds = std::atof(argv[2]);
  pc::MachineConfig config;
  config.diskRoot = argv[1];
  pc::Machine machine(config);
  host::ShowDosPrompt(machine, host::DosFolderName(argv[1]), "musicdisk");
  const uint64_t wanted = static_cast<uint64_t>(seconds * pc::kVgaFrameHz);
  std::optional<pc::Frame> shot;
  machine.vga.SetFrameObserver([&](const pc::Frame& f) {
    if (f.number == wanted) shot = f;
  });
  // Escape just after the moment ends the run.
  machine.keyboard.SetScript({{pc::EventTime(wanted + 2, 1, pc::kVgaFrameHz), pc::keys::kEscape}});
  try {
    driver::Program program(machine.facade());
    program.RunMainLine([](std::string_view line) { std::cerr << line << "\n"; });
    machine.runtime.RunExitProcs();
  } catch (const pc::FatalIoError& e) {
    std::cerr << e.Report() << "\n";
    return e.code;
  }
  if (!shot) {
    std::cerr << "screenshot: the run ended before " << seconds << " s\n";
    return 1;
  }
  const int width = host::ScreenWidth(false);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * host::kScreenLines);
  host::RenderFrame(*shot, host::BuiltinFont(), false, pixels.data(), static_cast<size_t>(width));
  if (!screenshot::WritePng(argv[3], pixels, width, host::kScreenLines)) {
    std::cerr << "screenshot: cannot write " << argv[3] << "\n";
    return 1;
  }
  return 0;
}
