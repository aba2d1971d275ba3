// The screen's costs: drawing a full-height ANSI text into text memory, and one window frame
// converted to pixels and presented at scale 2.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "ansi/ansi_writer.h"
#include "driver/info_viewer.h"
#include "host/screen/frame_render.h"
#include "host/screen/window_screen.h"
#include "pc/machine/machine.h"
#include "tests/support/temp_disk.h"

namespace {

// 255 rows of 79 characters with a colour change every few words.
std::string AnsiText() {
  std::string text;
  for (int row = 1; row <= 255; ++row) {
    std::string line;
    for (int word = 0; line.size() < 60; ++word) {
      line += "\x1b[" + std::to_string(30 + (row + word) % 8) + (word % 3 == 0 ? ";1m" : "m");
      line += "word" + std::to_string(word) + " ";
    }
    text += line + "\x1b[0m\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n";
  }
  return text;
}

void BM_DrawAnsiFile255Rows(benchmark::State& state) {
  test::TempDisk disk;
  disk.Write("INFO.ANS", AnsiText());
  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  pc::Machine machine(config);
  ansi::AnsiWriter writer(machine.memory, machine.runtime);
  writer.AnsiInit();
  for (auto _ : state) {
    driver::DrawInfoText(machine.runtime, writer, "INFO.ANS");
    benchmark::DoNotOptimize(writer.maxLine);
  }
  if (writer.maxLine != 255) state.SkipWithError("the text did not fill 255 rows");
}
BENCHMARK(BM_DrawAnsiFile255Rows)->Unit(benchmark::kMicrosecond);

pc::Frame BusyFrame() {
  pc::Frame f;
  for (int i = 0; i < 256; ++i) f.dac[i] = pc::DefaultDacEntry(static_cast<uint8_t>(i));
  for (size_t i = 0; i < f.cells.size(); ++i)
    f.cells[i] = static_cast<uint16_t>((i * 7 % 256) | ((i * 13 % 256) << 8));
  f.presetRowScan = 5;
  return f;
}

void BM_RenderFrame720x400(benchmark::State& state) {
  const pc::Frame frame = BusyFrame();
  const host::Font font = host::BuiltinFont();
  std::vector<uint32_t> pixels(720 * 400);
  for (auto _ : state) {
    host::RenderFrame(frame, font, false, pixels.data(), 720);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_RenderFrame720x400)->Unit(benchmark::kMicrosecond);

// Through SDL's offscreen video driver, so it runs without a display; each frame one scan
// line further down, as while scrolling, so every line of text is drawn anew.
void BM_WindowFramePresentedScale2(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  host::WindowScreen window(host::BuiltinFont(), false, 2);
  if (const auto error = window.Open("musicdisk bench")) {
    state.SkipWithError(error->c_str());
    return;
  }
  pc::Frame frame = BusyFrame();
  for (auto _ : state) {
    window.Present(frame);
    ++frame.number;
    frame.presetRowScan = static_cast<uint8_t>((frame.presetRowScan + 1) % 16);
  }
  state.SetLabel(window.drawsItself() ? "drawn into the window's surface"
                                      : "through SDL's renderer");
}
BENCHMARK(BM_WindowFramePresentedScale2)->Unit(benchmark::kMicrosecond);

}  // namespace
