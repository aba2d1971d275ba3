#include "player/load/loader_registry.h"

#include "player/load/front_end.h"
#include "player/load/mod_format.h"
#include "player/load/mod_loader.h"
#include "player/load/s3m_format.h"
#include "player/load/s3m_loader.h"
#include "player/load/xm_format.h"
#include "player/load/xm_loader.h"

namespace player::load {

namespace {

// In the order of recognition: MOD, S3M, XM. Each format's loader adds its line here, above
// the end mark.
constexpr LoaderEntry kLoaders[] = {
    {Format::kMod, "MOD", ProbeMod, LoadMod, &mod::kPreset},
    {Format::kS3m, "S3M", ProbeS3m, LoadS3m, &s3m::kPreset},
    {Format::kXm, "XM", ProbeXm, LoadXm, &xm::kPreset},
    {Format::kNone, nullptr, nullptr, nullptr, nullptr},  // end of the list
};

constexpr size_t CountLoaders() {
  size_t n = 0;
  while (kLoaders[n].load != nullptr) ++n;
  return n;
}

}  // namespace

std::span<const LoaderEntry> RegisteredLoaders() {
  return std::span<const LoaderEntry>(kLoaders, CountLoaders());
}

ProbeResult OutOfRange(std::string_view format, std::string_view what, uint32_t value,
                       std::string_view range) {
  return {.probe = Probe::kUnusable, .problem = OutOfRangeText(format, what, value, range)};
}

}  // namespace player::load
