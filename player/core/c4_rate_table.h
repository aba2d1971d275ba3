#pragma once
// C-4 playback rates for a finetune in 1/128 semitone: entry i = round(8363 * 2^((i - 128) /
// 1536)). The loaders index it by a sample's finetune, and the set-finetune effect by its nibble.
#include <array>
#include <cstdint>

#include "player/core/arithmetic.h"

namespace player::core {

inline constexpr std::array<uint16_t, 256> c4RateTable = [] {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[i] = static_cast<uint16_t>(8363.0 * Exp2((i - 128) / 1536.0) + 0.5);
  return t;
}();

static_assert(c4RateTable[128] == 8363 && c4RateTable[0] == 7894 && c4RateTable[255] == 8856);

// A sample's periodScale: 8363 * 4096 (0x20AB000) / its C-4 rate, so 4096 at 8363 Hz. A rate
// of 0, which only a file can give, counts as 1.
constexpr uint32_t PeriodScaleFor(uint16_t c4Rate) {
  return 8363u * 4096u / (c4Rate != 0 ? c4Rate : 1);
}
static_assert(PeriodScaleFor(8363) == 4096 && 8363u * 4096u == 0x20AB000u);

}  // namespace player::core
