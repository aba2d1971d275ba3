#pragma once
// Emulated time: an integer count of nanoseconds since power-on. Devices derive their event
// times from their own exact rates with EventTime, so no rounding accumulates.
#include <cstdint>
#include <limits>

namespace pc {

using Time = uint64_t;

inline constexpr Time kNanosPerSecond = 1'000'000'000;
inline constexpr Time kNanosPerMilli = 1'000'000;
inline constexpr Time kNever = std::numeric_limits<Time>::max();

__extension__ using Uint128 = unsigned __int128;

// Time of the n-th period of a source whose period is `num / den` seconds.
constexpr Time EventTime(uint64_t n, uint64_t num, uint64_t den) {
  return static_cast<Time>(static_cast<Uint128>(n) * num * kNanosPerSecond / den);
}

// Number of whole periods of `num / den` seconds that have ended at time t.
constexpr uint64_t PeriodsElapsed(Time t, uint64_t num, uint64_t den) {
  return static_cast<uint64_t>(static_cast<Uint128>(t) * den /
                               (static_cast<Uint128>(num) * kNanosPerSecond));
}

constexpr Time Millis(uint64_t ms) {
  return ms * kNanosPerMilli;
}

}  // namespace pc
