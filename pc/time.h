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

// a / b, in 64 bits when both fit: the devices ask for their next event after every event,
// and a 128-bit division costs several times a 64-bit one.
constexpr uint64_t Quotient(Uint128 a, Uint128 b) {
  if ((a >> 64) == 0 && (b >> 64) == 0) return static_cast<uint64_t>(a) / static_cast<uint64_t>(b);
  return static_cast<uint64_t>(a / b);
}

// Time of the n-th period of a source whose period is `num / den` seconds.
constexpr Time EventTime(uint64_t n, uint64_t num, uint64_t den) {
  return Quotient(static_cast<Uint128>(n) * num * kNanosPerSecond, den);
}

// Number of whole periods of `num / den` seconds that have ended at time t.
constexpr uint64_t PeriodsElapsed(Time t, uint64_t num, uint64_t den) {
  return Quotient(static_cast<Uint128>(t) * den, static_cast<Uint128>(num) * kNanosPerSecond);
}

// Frames at `rate` Hz that have begun by time t: t * rate / 1e9 rounded down, in 64 bits (the
// remainder's product stays below 2^63), since it is asked at every catch-up of the sound.
constexpr uint64_t FramesBy(Time t, uint32_t rate) {
  return t / kNanosPerSecond * rate + t % kNanosPerSecond * rate / kNanosPerSecond;
}

constexpr Time Millis(uint64_t ms) {
  return ms * kNanosPerMilli;
}

}  // namespace pc
