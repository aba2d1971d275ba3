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
};

}  // namespace player::core
