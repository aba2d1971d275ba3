#include "tests/support/xm_structure.h"

#include <algorithm>
#include <array>
#include <vector>

namespace test {

namespace {

// An XM effect as the song's flow sees it.
FlowEffect Flow(uint8_t type, uint8_t p) {
  const uint8_t x = p >> 4, y = p & 15;
  if (type == 0xB) return {FlowEffect::kJump, p};
  if (type == 0xD) return {FlowEffect::kBreak, static_cast<uint8_t>(10 * x + y)};
  if (type == 0xE && x == 0x6) return {FlowEffect::kLoop, y};
  if (type == 0xE && x == 0xE) return {FlowEffect::kDelay, y};
  if (type == 0xF && p < 0x20) return {FlowEffect::kSpeed, p};
  return {};
}

uint16_t U16(std::span<const uint8_t> f, size_t a) {
  return a + 1 < f.size() ? static_cast<uint16_t>(f[a] | f[a + 1] << 8) : 0;
}
uint32_t U32(std::span<const uint8_t> f, size_t a) {
  return static_cast<uint32_t>(U16(f, a) | U16(f, a + 2) << 16);
}

std::optional<SongStructure> Read(std::span<const uint8_t> f) {
  static constexpr char kId[] = "Extended Module:";
  if (f.size() < 336 || !std::equal(kId, kId + 16, f.begin())) return std::nullopt;
  SongStructure s;
  s.length = std::min<uint16_t>(U16(f, 64), 256);
  s.channels = U16(f, 68);
  const uint16_t patternCount = U16(f, 70);
  s.speed = U16(f, 76);
  if (s.speed == 0) s.speed = 6;
  std::copy_n(f.begin() + 80, 256, s.orders.begin());
  size_t a = 60 + U32(f, 60);
  for (uint16_t p = 0; p < patternCount; ++p) {
    if (a + 9 > f.size()) return std::nullopt;
    const uint32_t headerLength = U32(f, a);
    const uint16_t rows = U16(f, a + 5);
    const uint16_t size = U16(f, a + 7);
    std::vector<std::vector<FlowEffect>> pattern(rows, std::vector<FlowEffect>(s.channels));
    size_t d = a + headerLength;
    const size_t end = std::min(d + size, f.size());
    for (uint16_t r = 0; size != 0 && r < rows; ++r) {
      for (uint16_t c = 0; c < s.channels && d < end; ++c) {
        uint8_t fields = 0x1F;
        if (f[d] & 0x80) fields = f[d++] & 0x1F;
        uint8_t type = 0, param = 0;
        for (int bit = 0; bit < 5; ++bit) {
          if (!(fields & (1 << bit))) continue;
          const uint8_t v = d < end ? f[d] : 0;
          ++d;
          if (bit == 3) type = v;
          if (bit == 4) param = v;
        }
        pattern[r][c] = Flow(type, param);
      }
    }
    s.patterns.push_back(std::move(pattern));
    a = d > a + headerLength + size ? d : a + headerLength + size;
  }
  return s;
}

}  // namespace

std::optional<XmSongWalk> WalkXmSong(std::span<const uint8_t> file, unsigned missingPatternRows) {
  const std::optional<SongStructure> song = Read(file);
  if (!song || song->length == 0) return std::nullopt;
  return WalkSong(*song, missingPatternRows);
}

}  // namespace test
