#pragma once
// The options a host sets for the whole run: read by the effects and by the loaders.
#include <cstdint>

namespace player::core {

struct HostOptions {
  uint8_t panEffectsEnabled = 1;
  uint8_t stopOnSpeedZero = 1;
  uint8_t speedOnlyFxx = 0;
  // 1: a module file that ends early, after its first pattern, loads with what it holds:
  // missing sample bytes are silence, missing pattern data empty rows.
  uint8_t salvageCutFiles = 0;
  // 1: when placing every sample in the file's order would leave a sample the song plays
  // without a place in sound memory, the played samples alone go up, packed (a 16-bit one
  // as 8-bit if that is what lets them in); 0: every sample, by the format's own placement.
  uint8_t placePlayedSamples = 0;
  // The clock a MOD's periods count (kModClockPc, kModClockPal, kModClockNtsc).
  uint8_t modClock = 0;
};

inline constexpr uint8_t kModClockPc = 0;    // 14317456 Hz, the one the frequency factors are for
inline constexpr uint8_t kModClockPal = 1;   // the PAL Amiga's, 2 x 7093789.2 Hz
inline constexpr uint8_t kModClockNtsc = 2;  // the NTSC Amiga's, 2 x 7159090.5 Hz

}  // namespace player::core
