#pragma once
// The card configuration record: where the card sits, its IRQ and DMA lines and their latch
// codes, and what playback start saves and chooses.
#include <array>
#include <cstdint>

#include "pc/cpu/cpu.h"

namespace player::card {

inline constexpr std::array<uint8_t, 16> kIrqLatchCodes = {0, 0, 1, 3, 0, 2, 0, 4,
                                                           0, 0, 0, 5, 6, 0, 0, 7};
inline constexpr std::array<uint8_t, 8> kDmaLatchCodes = {0, 1, 0, 2, 0, 3, 4, 5};

struct GusConfig {
  uint8_t mixControlSaved = 0;
  uint8_t lineInBit = 1;  // Mix Control bit 0: 1 disables the line input
  uint8_t micBit = 0;     // Mix Control bit 2: 4 enables the microphone
  uint16_t basePort = 0x220;
  uint16_t irq = 0;  // 0: none, playback runs from the interval timer
  std::array<uint8_t, 16> irqLatchCode = kIrqLatchCodes;
  uint16_t dmaChannel = 0;  // 0: none, samples go up by programmed I/O
  std::array<uint8_t, 8> dmaLatchCode = kDmaLatchCodes;
  pc::Vector savedVector = nullptr;  // the vector StartPlayback replaced
  uint8_t useCardTimer = 0;
  uint8_t useDma = 0;
};

}  // namespace player::card
