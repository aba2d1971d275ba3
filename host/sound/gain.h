#pragma once
// The level of what a run sends out: --gain in decibels as the machine's output factor, and
// the factor a normalized render takes from the loudest sample of its first run. Full scale
// is the card's 16-bit output, 32768.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr double kMostGainDb = 40;
// Where --normalize puts the loudest sample.
inline constexpr double kNormalizedPeakDb = -1;

// "6", "-3.5", "+12" (decibels, -40 to 40) as the machine's output factor; nullopt when the
// text is none of those.
std::optional<int32_t> GainFromText(std::string_view decibels);
int32_t GainFactor(double decibels);
double GainDecibels(int32_t factor);
// A sample's magnitude in dB of full scale.
double PeakDecibels(uint32_t peak);
// The factor that puts `peak` at kNormalizedPeakDb (never above it), at most kMostGainDb; for
// silence (peak 0), unity.
int32_t NormalizingGain(uint32_t peak);
// What a normalized render says of its level: "the loudest sample, at -14.2 dBFS, is raised
// 13.2 dB to -1.0 dBFS".
std::string NormalizedText(uint32_t peak, int32_t factor);
// What a render with --gain says when the gain clipped samples; empty when none was.
std::string ClippedText(uint64_t clipped, uint64_t samples, uint32_t peak);

}  // namespace host
