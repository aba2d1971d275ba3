#include "pc/gf1/gf1.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr uint16_t kBase = 0x220;

void Reg8(Bus& bus, uint8_t reg, uint8_t v) {
  bus.Out8(kBase + 0x103, reg);
  bus.Out8(kBase + 0x105, v);
}
void Reg16(Bus& bus, uint8_t reg, uint16_t v) {
  bus.Out8(kBase + 0x103, reg);
  bus.Out16(kBase + 0x104, v);
}
void Address(Bus& bus, uint8_t reg, uint32_t a) {
  Reg16(bus, reg, static_cast<uint16_t>((a >> 7) & 0x1FFF));
  Reg16(bus, static_cast<uint8_t>(reg + 1), static_cast<uint16_t>((a & 0x7F) << 9));
}

// Sixteen voices of every kind over noise, mixed one frame at a time or eight at a time.
std::vector<int32_t> Render(bool wide) {
  Machine m;
  m.gf1.UseWideMixing(wide);
  uint32_t seed = 7;
  for (uint8_t& b : m.gf1.memory()) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<uint8_t>(seed >> 24);
  }
  Reg8(m.bus, 0x0E, 0xC0 + 16 - 1);
  for (uint8_t v = 0; v < 16; ++v) {
    m.bus.Out8(kBase + 0x102, v);
    const uint32_t start = 0x10000u * v + 0x123 * v;
    Address(m.bus, 0x0A, start + 0x400);
    Address(m.bus, 0x02, start);
    Address(m.bus, 0x04, start + 0x800 + 13 * v);
    Reg16(m.bus, 0x01, static_cast<uint16_t>(100 + 701 * v));  // up to several samples a frame
    Reg16(m.bus, 0x09, static_cast<uint16_t>(0xC000 + 0x300 * v));
    Reg8(m.bus, 0x0C, v);
    Reg8(m.bus, 0x0D, 0x03);
    Reg8(m.bus, 0x00,
         static_cast<uint8_t>(((v & 1) ? 0x18 : 0x08) | ((v & 2) ? 0x04 : 0) |
                              ((v & 4) ? 0x40 : 0)));
  }
  std::vector<int32_t> out(2 * 4410, 0);
  m.gf1.Mix(out.data(), 4410, 0, 44100);
  return out;
}

TEST(Gf1, WideMixingSoundsTheSame) {
  const auto narrow = Render(false), wide = Render(true);
  ASSERT_EQ(narrow.size(), wide.size());
  int32_t worst = 0;
  for (size_t i = 0; i < narrow.size(); ++i) worst = std::max(worst, std::abs(narrow[i] - wide[i]));
  // The eight-frame path rounds the fraction of frames 1 to 7 of each eight: a few units.
  EXPECT_LE(worst, 16);
  int32_t peak = 0;
  for (int32_t v : narrow) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 5000);
}

TEST(Gf1, DramThroughTheIoAddress) {
  Machine m;
  Reg16(m.bus, 0x43, 0x2345);
  Reg8(m.bus, 0x44, 0x0F);
  m.bus.Out8(kBase + 0x107, 0x5A);
  EXPECT_EQ(m.gf1.memory()[0xF2345], 0x5A);
  EXPECT_EQ(m.bus.In8(kBase + 0x107), 0x5A);
}

}  // namespace
}  // namespace pc
