#include "driver/palette_fade.h"

#include "driver/vga_ports.h"

namespace driver {

void SavePalette(pc::Bus& ports, PaletteFade& fade) {
  for (int i = 0; i < 256; ++i) {
    ports.Out8(kDacReadIndex, static_cast<uint8_t>(i));
    for (int c = 0; c < 3; ++c) fade.saved[i * 3 + c] = ports.In8(kDacData);
  }
  fade.working = fade.saved;
}

void FadeOutPalette(pc::Bus& ports, pc::Runtime& runtime, PaletteFade& fade, uint16_t delayMs) {
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int i = 0; i < kFadeEntries; ++i) {
      for (int c = 0; c < 3; ++c) {
        uint8_t& v = fade.working[i * 3 + c];
        if (v > 0) --v;
      }
      ports.Out8(kDacWriteIndex, static_cast<uint8_t>(i));
      for (int c = 0; c < 3; ++c) ports.Out8(kDacData, fade.working[i * 3 + c]);
    }
    runtime.Delay(delayMs);
  }
}

void RestorePalette(pc::Bus& ports, const PaletteFade& fade) {
  for (int i = 0; i < 256; ++i) {
    ports.Out8(kDacWriteIndex, static_cast<uint8_t>(i));
    for (int c = 0; c < 3; ++c) ports.Out8(kDacData, fade.saved[i * 3 + c]);
  }
}

}  // namespace driver
