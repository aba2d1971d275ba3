#pragma once
// C-4 playback rates for a finetune in 1/128 semitone: entry i = round(8363 * 2^((i - 128) / 1536)).
// The loaders index it by a sample's finetune, and the set-finetune effect by its nibble.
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

}  // namespace player::core
