#include "host/sound/gain.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "pc/machine/machine.h"

namespace host {

namespace {

constexpr double kFullScale = 32768;

std::string Decibels(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::abs(db) < 0.05 ? 0.0 : db);
  return text;
}

}  // namespace

std::optional<int32_t> GainFromText(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  double db = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), db, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!(std::abs(db) <= kMostGainDb)) return std::nullopt;
  return GainFactor(db);
}

int32_t GainFactor(double decibels) {
  return static_cast<int32_t>(std::lround(pc::kUnityOutputGain * std::pow(10.0, decibels / 20)));
}

double GainDecibels(int32_t factor) {
  return 20 * std::log10(static_cast<double>(factor) / pc::kUnityOutputGain);
}

double PeakDecibels(uint32_t peak) {
  return 20 * std::log10(peak / kFullScale);
}

int32_t NormalizingGain(uint32_t peak) {
  if (peak == 0) return pc::kUnityOutputGain;
  const double target = kFullScale * std::pow(10.0, kNormalizedPeakDb / 20);
  // Rounded down, so the loudest sample lands at the target or just below it.
  const double factor = std::floor(pc::kUnityOutputGain * target / peak);
  return static_cast<int32_t>(std::min(factor, static_cast<double>(GainFactor(kMostGainDb))));
}

std::string NormalizedText(uint32_t peak, int32_t factor) {
  if (peak == 0) return "the sound is silent: nothing to normalize";
  const double gain = GainDecibels(factor);
  const double after = PeakDecibels(peak) + gain;
  return "the loudest sample, at " + Decibels(PeakDecibels(peak)) + " dBFS, is " +
         (gain >= 0 ? "raised " : "lowered ") + Decibels(std::abs(gain)) + " dB to " +
         Decibels(after) + " dBFS";
}

std::string ClippedText(uint64_t clipped, uint64_t samples, uint32_t peak) {
  if (clipped == 0) return "";
  char share[32];
  std::snprintf(share, sizeof share, "%.2g", samples ? 100.0 * clipped / samples : 0.0);
  return "the gain clipped " + std::to_string(clipped) + " samples (" + share +
         "%; the loudest would be at +" + Decibels(PeakDecibels(peak)) +
         " dBFS); --normalize finds the gain that does not";
}

}  // namespace host
