#include "tests/support/mod_builder.h"

#include <algorithm>
#include <stdexcept>

namespace test {

namespace {

constexpr uint16_t kPeriods[4][12] = {
    {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453},
    {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226},
    {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113},
    {107, 101, 95, 90, 85, 80, 75, 71, 67, 63, 60, 56},
};

void BigEndian16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

void Text(std::vector<uint8_t>& b, const std::string& s, size_t n) {
  for (size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

}  // namespace

std::vector<uint8_t> BuildMod(const ModModule& m) {
  std::vector<uint8_t> b;
  Text(b, m.name, 20);
  for (size_t k = 0; k < 31; ++k) {
    const ModSample s = k < m.samples.size() ? m.samples[k] : ModSample{.loopLengthWords = 0};
    Text(b, s.name, 22);
    BigEndian16(b, s.lengthWords >= 0 ? static_cast<uint32_t>(s.lengthWords)
                                      : static_cast<uint32_t>(s.data.size() / 2));
    b.push_back(s.finetune);
    b.push_back(s.volume);
    BigEndian16(b, s.loopStartWords);
    BigEndian16(b, s.loopLengthWords);
  }
  b.push_back(static_cast<uint8_t>(m.songLength >= 0 ? m.songLength : m.orders.size()));
  b.push_back(m.restart);
  uint8_t highest = 0;
  for (size_t i = 0; i < 128; ++i) {
    const uint8_t o = i < m.orders.size() ? m.orders[i] : 0;
    highest = std::max(highest, o);
    b.push_back(o);
  }
  Text(b, m.signature, 4);
  const size_t patterns = std::max<size_t>(m.patterns.size(), highest + 1u);
  for (size_t p = 0; p < patterns; ++p) {
    const size_t start = b.size();
    b.resize(start + 64 * 4 * m.channels, 0);
    if (p >= m.patterns.size()) continue;
    for (const ModCell& c : m.patterns[p].cells) {
      uint8_t* cell = &b[start + (c.row * m.channels + c.channel) * 4];
      cell[0] = static_cast<uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F));
      cell[1] = static_cast<uint8_t>(c.period);
      cell[2] = static_cast<uint8_t>((c.sample & 0x0F) << 4 | (c.command & 0x0F));
      cell[3] = c.param;
    }
  }
  for (const ModSample& s : m.samples)
    for (int8_t v : s.data) b.push_back(static_cast<uint8_t>(v));
  return b;
}

uint16_t ModPeriod(const std::string& name) {
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                   "F#", "G-", "G#", "A-", "A#", "B-"};
  if (name.size() == 3 && name[2] >= '3' && name[2] <= '6')
    for (int s = 0; s < 12; ++s)
      if (name.compare(0, 2, kNames[s]) == 0) return kPeriods[name[2] - '3'][s];
  throw std::invalid_argument("note: " + name);
}

}  // namespace test
