#include "pc/dma/dma.h"

#include <gtest/gtest.h>

#include <array>

#include "pc/machine/machine.h"

namespace pc {
namespace {

// Programs a channel as a program does: mask, flip-flop, mode, address, count, page, unmask.
void Program(Bus& bus, int ch, uint16_t address, uint16_t count, uint8_t page) {
  const bool second = ch >= 4;
  const uint16_t mask = second ? 0xD4 : 0x0A, mode = second ? 0xD6 : 0x0B,
                 ff = second ? 0xD8 : 0x0C;
  const uint16_t addr = second ? 0xC0 + 4 * (ch & 3) : 2 * ch;
  const uint16_t cnt = second ? addr + 2 : addr + 1;
  constexpr std::array<uint16_t, 8> kPage = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
  bus.Out8(mask, static_cast<uint8_t>((ch & 3) + 4));
  bus.Out8(ff, 0);
  bus.Out8(mode, static_cast<uint8_t>((ch & 3) + 0x48));
  bus.Out8(addr, static_cast<uint8_t>(address));
  bus.Out8(addr, static_cast<uint8_t>(address >> 8));
  bus.Out8(cnt, static_cast<uint8_t>(count));
  bus.Out8(cnt, static_cast<uint8_t>(count >> 8));
  bus.Out8(kPage[ch], page);
  bus.Out8(mask, static_cast<uint8_t>(ch & 3));
}

TEST(Dma, MovesCountPlusOneUnitsAndReportsTerminalCount) {
  struct Case {
    int channel;
    uint16_t address, count;
    uint8_t page;
    uint32_t physical, bytes;
  };
  const Case cases[] = {
      {1, 0x1234, 9, 0x05, 0x51234, 10},
      {3, 0xFFFE, 3, 0x02, 0x2FFFE, 4},   // the page does not carry: wraps inside it
      {5, 0x8000, 4, 0x09, 0x90000, 10},  // words: the address counts words
  };
  for (const Case& k : cases) {
    Machine m;
    for (uint32_t i = 0; i < 0x20000; ++i)
      m.memory.Write8(k.physical - 0x100 + i, static_cast<uint8_t>(i));
    Program(m.bus, k.channel, k.address, k.count, k.page);
    ASSERT_TRUE(m.dma.ReadyToRead(k.channel));
    EXPECT_EQ(m.dma.BytesLeft(k.channel), k.bytes);
    std::array<uint8_t, 64> out{};
    EXPECT_EQ(m.dma.Read(k.channel, out), k.bytes);
    for (uint32_t i = 0; i < k.bytes; ++i) {
      uint32_t a = k.physical + i;
      if (k.channel == 3 && i >= 2) a = 0x20000 + (i - 2);
      EXPECT_EQ(out[i], m.memory.Read8(a)) << k.channel << " " << i;
    }
    const uint16_t status = k.channel >= 4 ? 0xD0 : 0x08;
    const uint8_t bit = static_cast<uint8_t>(1u << (k.channel & 3));
    EXPECT_EQ(m.bus.In8(status) & bit, bit);
    EXPECT_EQ(m.bus.In8(status) & bit, 0) << "cleared by the read";
    EXPECT_FALSE(m.dma.ReadyToRead(k.channel));
  }
}

TEST(Dma, AStatusPollThatFindsNothingWaitsInEmulatedTime) {
  Machine m;
  Program(m.bus, 1, 0, 0, 0);
  const Time t0 = m.Now();
  EXPECT_EQ(m.bus.In8(0x08), 0);
  EXPECT_EQ(m.Now(), t0 + Dma::kPollQuantum);
  m.dma.ExpectCompletion(1, t0 + Millis(50));
  EXPECT_EQ(m.bus.In8(0x08), 0);
  EXPECT_EQ(m.Now(), t0 + Millis(50));
}

TEST(Dma, FlipFlopAndMaskPorts) {
  Machine m;
  m.bus.Out8(0x0C, 0);
  m.bus.Out8(0x04, 0x34);
  m.bus.Out8(0x04, 0x12);
  EXPECT_EQ(m.dma.currentAddress(2), 0x1234);
  m.bus.Out8(0x0C, 0);
  EXPECT_EQ(m.bus.In8(0x04), 0x34);
  EXPECT_EQ(m.bus.In8(0x04), 0x12);
  EXPECT_TRUE(m.dma.masked(6));
  m.bus.Out8(0xD4, 0x02);
  EXPECT_FALSE(m.dma.masked(6));
  m.bus.Out8(0xD4, 0x06);
  EXPECT_TRUE(m.dma.masked(6));
}

}  // namespace
}  // namespace pc
