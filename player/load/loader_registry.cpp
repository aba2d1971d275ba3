#include "player/load/loader_registry.h"

#include <algorithm>
#include <cstring>

#include "player/load/mod_loader.h"
#include "player/load/s3m_loader.h"
#include "player/load/xm_loader.h"

namespace player::load {

namespace {

bool BytesAre(const HeaderBuffer& h, size_t at, const char* text) {
  return std::memcmp(h.data() + at, text, std::strlen(text)) == 0;
}

constexpr size_t kModSignature = 1080;
constexpr size_t kS3mSignature = 0x2C;
constexpr uint16_t kMaxChannels = 32;
// The XM header's size field (counted from itself), the song length and the order table.
constexpr size_t kXmHeaderSize = 0x3C, kXmSongLength = 0x40, kXmOrders = 0x50;
constexpr uint32_t kXmMaxOrders = 256;

ProbeResult Unusable() {
  return {.probe = Probe::kUnusable,
          .problem = "a MOD whose channel count is out of range (1 to 32, in digits)"};
}

// In the order of recognition: MOD, S3M, XM. Each format's loader adds its line here, above
// the end mark.
constexpr LoaderEntry kLoaders[] = {
    {Format::kMod, "MOD", ProbeModSignature, LoadMod},
    {Format::kS3m, "S3M", ProbeS3mSignature, LoadS3m},
    {Format::kXm, "XM", ProbeXmSignature, LoadXm},
    {Format::kNone, nullptr, nullptr, nullptr},  // end of the list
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

ProbeResult ProbeModSignature(const HeaderBuffer& h, bool complete) {
  if (!complete) return {};
  // A count that is not written in digits has no meaning: the format is unusable.
  const auto digit = [&h](size_t at) { return h[at] >= '0' && h[at] <= '9'; };
  int channels = 0;
  if (BytesAre(h, kModSignature, "M.K.") || BytesAre(h, kModSignature, "M!K!") ||
      BytesAre(h, kModSignature, "FLT4")) {
    channels = 4;
  } else if (BytesAre(h, kModSignature, "OCTA")) {
    channels = 8;
  } else if (BytesAre(h, kModSignature + 1, "CHN")) {
    if (!digit(kModSignature)) return Unusable();
    channels = h[kModSignature] - '0';
  } else if (BytesAre(h, kModSignature + 2, "CH")) {
    if (!digit(kModSignature) || !digit(kModSignature + 1)) return Unusable();
    channels = (h[kModSignature] - '0') * 10 + (h[kModSignature + 1] - '0');
  } else {
    return {};
  }
  if (channels < 1 || channels > kMaxChannels) return Unusable();
  return {Probe::kMatch, static_cast<uint16_t>(channels)};
}

ProbeResult ProbeS3mSignature(const HeaderBuffer& h, bool) {
  if (!BytesAre(h, kS3mSignature, "SCRM")) return {};
  return {.probe = Probe::kMatch, .headerNeeded = 0};
}

ProbeResult ProbeXmSignature(const HeaderBuffer& h, bool) {
  if (!BytesAre(h, 0, "Extended Module:")) return {};
  const auto u32 = [&h](size_t at) {
    return uint32_t{h[at]} | uint32_t{h[at + 1]} << 8 | uint32_t{h[at + 2]} << 16 |
           uint32_t{h[at + 3]} << 24;
  };
  const uint64_t header = uint64_t{kXmHeaderSize} + u32(kXmHeaderSize);
  const uint32_t orders =
      std::min(uint32_t{h[kXmSongLength]} | uint32_t{h[kXmSongLength + 1]} << 8, kXmMaxOrders);
  const uint64_t needed = std::max<uint64_t>(header, kXmOrders + orders);
  return {.probe = Probe::kMatch,
          .headerNeeded = static_cast<uint32_t>(std::min<uint64_t>(needed, kHeaderBufferSize))};
}

}  // namespace player::load
