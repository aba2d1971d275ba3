#pragma once
// The arithmetic the player's constant tables are generated with, and the rounding its
// placement uses; constexpr so every table is built at compile time.
#include <cstdint>

namespace player::core {

inline constexpr double kPi = 3.14159265358979323846;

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

// sin(x) for |x| <= pi by its series; plenty of digits for rounding to 1/256.
constexpr double Sine(double x) {
  double term = x, sum = x;
  for (int k = 1; k < 20; ++k) {
    term *= -x * x / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// To the nearest whole number, halves away from zero.
constexpr int16_t RoundToInt16(double v) {
  return static_cast<int16_t>(v < 0 ? -static_cast<int>(-v + 0.5) : static_cast<int>(v + 0.5));
}

// v rounded up to a multiple of `to`.
constexpr uint32_t RoundUp(uint32_t v, uint32_t to) {
  return (v + to - 1) / to * to;
}

}  // namespace player::core
