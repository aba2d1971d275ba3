#include "driver/palette_fade.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine/machine.h"

namespace driver {
namespace {

void SetEntry(pc::Bus& bus, uint8_t i, uint8_t r, uint8_t g, uint8_t b) {
  bus.Out8(0x3C8, i);
  bus.Out8(0x3C9, r);
  bus.Out8(0x3C9, g);
  bus.Out8(0x3C9, b);
}

TEST(PaletteFade, ComponentsStepDownToZeroAndOnlyEntriesUpTo64) {
  pc::Machine m;
  SetEntry(m.bus, 1, 63, 10, 0);
  SetEntry(m.bus, 64, 1, 2, 3);
  SetEntry(m.bus, 65, 30, 31, 32);
  PaletteFade fade;
  SavePalette(m.bus, fade);
  EXPECT_EQ(fade.working, fade.saved);

  // Follow entry 1 through the port writes of each step.
  m.bus.StartTrace(false);
  const pc::Time start = m.Now();
  FadeOutPalette(m.bus, m.runtime, fade, 42);
  const auto trace = m.bus.StopTrace();
  EXPECT_EQ(m.Now() - start, pc::Millis(64 * 42));
  std::vector<std::array<uint8_t, 3>> entry1;
  int index = -1, component = 0;
  std::array<uint8_t, 3> rgb{};
  int writesPerStep = 0;
  for (const auto& a : trace) {
    if (a.port == 0x3C8) {
      index = a.value;
      component = 0;
      ++writesPerStep;
      EXPECT_LE(index, 64);
    } else if (a.port == 0x3C9) {
      rgb[component++] = static_cast<uint8_t>(a.value);
      if (component == 3 && index == 1) entry1.push_back(rgb);
    }
  }
  EXPECT_EQ(writesPerStep, 64 * 65);
  ASSERT_EQ(entry1.size(), 64u);
  EXPECT_EQ(entry1[0], (std::array<uint8_t, 3>{62, 9, 0}));
  EXPECT_EQ(entry1[9][1], 0);  // 10 reaches 0 at step 10
  EXPECT_EQ(entry1[8][1], 1);
  EXPECT_EQ(entry1[61][0], 1);
  EXPECT_EQ(entry1[62][0], 0);  // 63 reaches 0 at step 63
  EXPECT_EQ(entry1[63][0], 0);  // and stays there
  for (int i = 0; i <= 64; ++i) EXPECT_EQ(m.vga.dac()[i], pc::DacEntry{}) << i;
  EXPECT_EQ(m.vga.dac()[65], (pc::DacEntry{30, 31, 32}));

  RestorePalette(m.bus, fade);
  for (int i = 0; i < 256; ++i) {
    const pc::DacEntry want{fade.saved[i * 3], fade.saved[i * 3 + 1], fade.saved[i * 3 + 2]};
    EXPECT_EQ(m.vga.dac()[i], want) << i;
  }
  EXPECT_EQ(m.vga.dac()[1], (pc::DacEntry{63, 10, 0}));
  EXPECT_EQ(m.vga.dac()[7], pc::DefaultDacEntry(7));
}

TEST(PaletteFade, ZeroDelayTakesNoTime) {
  pc::Machine m;
  PaletteFade fade;
  SavePalette(m.bus, fade);
  const pc::Time start = m.Now();
  FadeOutPalette(m.bus, m.runtime, fade, 0);
  EXPECT_EQ(m.Now(), start);
  EXPECT_EQ(m.vga.dac()[63], pc::DacEntry{});
}

}  // namespace
}  // namespace driver
