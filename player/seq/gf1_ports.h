#pragma once
// Voice register access as the sequencer does it: select, then write; no state kept.
#include <cstdint>

#include "pc/bus/bus.h"

namespace player::seq {

struct VoicePorts {
  pc::Bus& bus;
  uint16_t base;

  void Select(uint8_t voice) const { bus.Out8(base + 0x102, voice); }
  void Write8(uint8_t reg, uint8_t value) const {
    bus.Out8(base + 0x103, reg);
    bus.Out8(base + 0x105, value);
  }
  void Write16(uint8_t reg, uint16_t value) const {
    bus.Out8(base + 0x103, reg);
    bus.Out16(base + 0x104, value);
  }
  // A sound-memory address into a register pair: high word, then low word.
  void WriteAddress(uint8_t highReg, uint32_t address) const {
    Write16(highReg, static_cast<uint16_t>((address >> 7) & 0x1FFF));
    Write16(static_cast<uint8_t>(highReg + 1), static_cast<uint16_t>((address & 0x7F) << 9));
  }
  // The card needs time after a voice stop and after address writes.
  void Pause() const {
    for (int i = 0; i < 6; ++i) bus.In8(base);
  }
};

}  // namespace player::seq
