#pragma once
// The palette fade before the music starts: save the DAC, lower entries 0 to 64 step by
// step to black, put the saved colours back.
#include <array>
#include <cstdint>

#include "pc/bus/bus.h"
#include "pc/runtime/runtime.h"

namespace driver {

// Red, green, blue of each of the 256 DAC entries, 6 bits each.
using Palette = std::array<uint8_t, 768>;

struct PaletteFade {
  Palette saved{};
  Palette working{};
};

inline constexpr int kFadeSteps = 64;
inline constexpr int kFadeEntries = 65;  // 0 to 64: every colour of the text mode

void SavePalette(pc::Bus& ports, PaletteFade& fade);
void FadeOutPalette(pc::Bus& ports, pc::Runtime& runtime, PaletteFade& fade, uint16_t delayMs);
void RestorePalette(pc::Bus& ports, const PaletteFade& fade);

}  // namespace driver
