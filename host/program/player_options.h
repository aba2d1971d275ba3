#pragma once
// The player's host options both programs take by name: which samples go up to sound memory
// (--placement) and the clock a MOD's periods count (--mod-clock).
#include <cstdint>
#include <optional>
#include <string_view>

#include "player/core/host_options.h"

namespace host {

// "all" 0, "played" 1: the value of HostOptions::placePlayedSamples.
inline std::optional<uint8_t> PlacementFromText(std::string_view v) {
  if (v == "all") return 0;
  if (v == "played") return 1;
  return std::nullopt;
}

inline std::optional<uint8_t> ModClockFromText(std::string_view v) {
  if (v == "pc") return player::core::kModClockPc;
  if (v == "pal") return player::core::kModClockPal;
  if (v == "ntsc") return player::core::kModClockNtsc;
  return std::nullopt;
}

}  // namespace host
