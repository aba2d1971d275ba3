#include "tests/support/mod_structure.h"

#include <algorithm>
#include <cstring>

namespace test {

namespace {

unsigned Channels(std::span<const uint8_t> f) {
  const auto is = [&f](size_t at, const char* text) {
    return std::memcmp(f.data() + at, text, std::strlen(text)) == 0;
  };
  const auto digit = [&f](size_t at) { return f[at] >= '0' && f[at] <= '9'; };
  if (is(1080, "M.K.") || is(1080, "M!K!") || is(1080, "FLT4")) return 4;
  if (is(1080, "OCTA")) return 8;
  if (is(1081, "CHN") && digit(1080)) return f[1080] - '0';
  if (is(1082, "CH") && digit(1080) && digit(1081)) return (f[1080] - '0') * 10u + f[1081] - '0';
  return 0;
}

// A MOD command as the song's flow sees it.
FlowEffect Flow(uint8_t command, uint8_t p) {
  const uint8_t x = p >> 4, y = p & 15;
  if (command == 0xB) return {FlowEffect::kJump, p};
  if (command == 0xD) return {FlowEffect::kBreak, static_cast<uint8_t>(10 * x + y)};
  if (command == 0xE && x == 0x6) return {FlowEffect::kLoop, y};
  if (command == 0xE && x == 0xE) return {FlowEffect::kDelay, y};
  if (command == 0xF && p < 0x20) return {FlowEffect::kSpeed, p};
  return {};
}

}  // namespace

std::optional<SongWalk> WalkModSong(std::span<const uint8_t> f) {
  if (f.size() < 1084) return std::nullopt;
  SongStructure s;
  s.channels = Channels(f);
  if (s.channels < 1 || s.channels > 32) return std::nullopt;
  s.length = f[950];
  if (s.length == 0) return std::nullopt;
  std::copy_n(f.begin() + 952, 128, s.orders.begin());
  // Every entry of the table is a stored pattern, also those beyond the song length.
  const unsigned patterns = *std::max_element(f.begin() + 952, f.begin() + 1080) + 1u;
  const size_t rowBytes = 4 * s.channels;
  if (f.size() < 1084 + patterns * 64 * rowBytes) return std::nullopt;
  for (unsigned p = 0; p < patterns; ++p) {
    std::vector<std::vector<FlowEffect>> rows(64, std::vector<FlowEffect>(s.channels));
    for (unsigned r = 0; r < 64; ++r)
      for (unsigned c = 0; c < s.channels; ++c) {
        const uint8_t* cell = f.data() + 1084 + (p * 64 + r) * rowBytes + 4 * c;
        rows[r][c] = Flow(cell[2] & 0x0F, cell[3]);
      }
    s.patterns.push_back(std::move(rows));
  }
  return WalkSong(s, 64);
}

}  // namespace test
