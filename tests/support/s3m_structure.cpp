#include "tests/support/s3m_structure.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace test {

namespace {

uint16_t U16(std::span<const uint8_t> f, size_t a) {
  return a + 1 < f.size() ? static_cast<uint16_t>(f[a] | f[a + 1] << 8) : 0;
}

// An S3M command (1 = A) as the song's flow sees it. S commands with info 0 take their kind
// from the channel's last non-zero info byte before them in the file (`memory`), as their
// translation does when the song loads.
FlowEffect Flow(uint8_t command, uint8_t p, uint8_t memory) {
  switch (command) {
    case 'A' - '@':
      return {FlowEffect::kSpeed, p};
    case 'B' - '@':
      return {FlowEffect::kJump, p};
    case 'C' - '@':
      return {FlowEffect::kBreak, static_cast<uint8_t>(10 * (p >> 4) + (p & 15))};
    case 'S' - '@':
      switch ((p != 0 ? p : memory) >> 4) {
        case 0xB:
          return {FlowEffect::kGlobalLoop, static_cast<uint8_t>(p & 15)};
        case 0xE:
          return {FlowEffect::kDelay, static_cast<uint8_t>(p & 15)};
        default:
          return {};
      }
    default:
      return {};
  }
}

}  // namespace

std::optional<SongWalk> WalkS3mSong(std::span<const uint8_t> f) {
  if (f.size() < 0x60 || std::memcmp(f.data() + 0x2C, "SCRM", 4) != 0) return std::nullopt;
  const uint16_t orderCount = U16(f, 0x20), instruments = U16(f, 0x22), patterns = U16(f, 0x24);
  if (orderCount > 256 || patterns > 256 ||
      f.size() < 0x60 + orderCount + 2u * (instruments + patterns))
    return std::nullopt;
  SongStructure s;
  s.speed = f[0x31] != 0 ? f[0x31] : 6;
  // Enabled sample channels, renumbered from 0.
  std::array<uint8_t, 32> map{};
  map.fill(0xFF);
  for (unsigned i = 0; i < 32; ++i)
    if ((f[0x40 + i] & 0x90) == 0) map[i] = static_cast<uint8_t>(s.channels++);
  // Jumps name positions of the stored list, markers included; a marker's position is the
  // next order's.
  std::array<uint8_t, 256> position{};
  unsigned i = 0;
  for (; i < orderCount; ++i) {
    const uint8_t o = f[0x60 + i];
    if (o == 0xFF) break;
    position[i] = static_cast<uint8_t>(s.length);
    if (o != 0xFE) s.orders[s.length++] = o;
  }
  for (; i < 256; ++i) position[i] = static_cast<uint8_t>(std::min<unsigned>(s.length, 255));
  if (s.length == 0) return std::nullopt;

  std::array<uint8_t, 32> memory{};
  const size_t pointers = 0x60 + orderCount + 2u * instruments;
  for (unsigned j = 0; j < patterns; ++j) {
    const size_t at = U16(f, pointers + 2 * j) * size_t{16};
    std::vector<std::vector<FlowEffect>> rows;
    const uint16_t length = at != 0 ? U16(f, at) : 0;
    if (at == 0 || length > 0x3040) {
      s.patterns.push_back(std::move(rows));
      continue;
    }
    if (at + 2 + length > f.size()) return std::nullopt;
    rows.assign(64, std::vector<FlowEffect>(s.channels));
    size_t d = at + 2;
    const size_t end = d + length;
    const auto next = [&]() -> uint8_t { return d < end ? f[d++] : 0; };
    for (unsigned r = 0; r < 64; ++r) {
      std::array<bool, 32> has{};
      std::array<uint8_t, 32> command{}, info{};
      for (uint8_t b; d < end && (b = next()) != 0;) {
        if (b & 0x20) d += 2;
        if (b & 0x40) d += 1;
        if (!(b & 0x80)) continue;
        const uint8_t cmd = next(), p = next();
        const uint8_t c = map[b & 31];
        if (c >= s.channels) continue;
        has[c] = true;
        command[c] = cmd;
        info[c] = p;
      }
      for (unsigned c = 0; c < s.channels; ++c) {
        if (!has[c]) continue;
        if (info[c] != 0) memory[c] = info[c];
        rows[r][c] = Flow(command[c], info[c], memory[c]);
        if (rows[r][c].kind == FlowEffect::kJump) rows[r][c].value = position[info[c]];
      }
    }
    s.patterns.push_back(std::move(rows));
  }
  return WalkSong(s, 64);
}

}  // namespace test
