#pragma once
// C-4 playback rates for a finetune in 1/128 semitone: entry i = round(8363 * 2^((i - 128) / 1536)).
// The loaders index it by a sample's finetune, and the set-finetune effect by its nibble.
#include <array>
#include <cstdint>

namespace player::load {

namespace detail {
// 2^x for |x| < 1, by its series: enough digits for rounding to whole hertz.
constexpr double Exp2(double x) {
  constexpr double kLn2 = 0.693147180559945309417;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 30; ++k) {
    term *= x * kLn2 / k;
    sum += term;
  }
  return sum;
}
}  // namespace detail

inline constexpr std::array<uint16_t, 256> c4RateTable = [] {
  std::array<uint16_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[i] = static_cast<uint16_t>(8363.0 * detail::Exp2((i - 128) / 1536.0) + 0.5);
  return t;
}();

static_assert(c4RateTable[128] == 8363 && c4RateTable[0] == 7894 && c4RateTable[255] == 8856);

}  // namespace player::load
