#pragma once
// Where the emulated card sits: the base port, IRQ and DMA channel that ULTRASND names in the
// environment the program will get, as the player will find and read it; the player's
// defaults (0x220, IRQ 0, DMA 0) when it is absent or unusable.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct CardPlacement {
  uint16_t basePort = 0x220;
  uint8_t irq = 0;
  uint8_t dma = 0;
};

CardPlacement PlaceCard(const std::vector<std::string>& environment);

}  // namespace host
