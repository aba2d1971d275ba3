#pragma once
// The sequencer's period limits, which each load sets: the full range for every format, or the
// Amiga's for an S3M file whose header asks for it.
#include <cstdint>

namespace player::core {

inline constexpr uint32_t kPeriodMin = 4, kPeriodMax = 0x6B00;
inline constexpr uint32_t kAmigaPeriodMin = 0x1C5, kAmigaPeriodMax = 0xD60;

}  // namespace player::core
