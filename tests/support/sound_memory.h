#pragma once
// Sound memory read back through the card's DRAM port, as a loader test sees what went up.
#include <cstdint>

#include "player/player.h"

namespace test {

inline uint8_t ReadSoundMemory(player::Player& p, uint32_t address) {
  pc::Bus& bus = p.pc.ports;
  const uint16_t base = p.gus.basePort;
  bus.Out8(base + 0x103, 0x43);
  bus.Out16(base + 0x104, static_cast<uint16_t>(address));
  bus.Out8(base + 0x103, 0x44);
  bus.Out8(base + 0x105, static_cast<uint8_t>(address >> 16));
  return bus.In8(base + 0x107);
}

}  // namespace test
