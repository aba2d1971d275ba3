#pragma once
// How every part of the player reaches the card's registers: the register number to Register
// Select, then the value to Data High (8-bit registers) or as one word to the 16-bit data
// port; a read selects the number's read form and reads Data High.
#include <cstdint>

#include "pc/gf1/registers.h"
#include "player/player.h"

namespace player::gf1 {

// The register names and bits are the card's own, shared with the chip model.
using namespace pc::gf1;

// The ramp rate the player programs for every voice: increment 31 at the undivided rate.
inline constexpr uint8_t kRampRate = 0x1F;

inline uint16_t Port(const Player& p, uint16_t offset) {
  return static_cast<uint16_t>(p.gus.basePort + offset);
}

inline void SelectVoice(Player& p, uint8_t voice) {
  p.pc.ports.Out8(Port(p, kVoiceSelect), voice);
}

inline void WriteRegister8(Player& p, uint8_t reg, uint8_t value) {
  p.pc.ports.Out8(Port(p, kRegisterSelect), reg);
  p.pc.ports.Out8(Port(p, kDataHigh), value);
}

inline void WriteRegister16(Player& p, uint8_t reg, uint16_t value) {
  p.pc.ports.Out8(Port(p, kRegisterSelect), reg);
  p.pc.ports.Out16(Port(p, kDataLow), value);
}

// Reads the register through its read form.
inline uint8_t ReadRegister(Player& p, uint8_t reg) {
  p.pc.ports.Out8(Port(p, kRegisterSelect), static_cast<uint8_t>(reg | kReadForm));
  return p.pc.ports.In8(Port(p, kDataHigh));
}

// A sound-memory address into a register pair (Start, End or Current): high word, then low.
inline void WriteAddress(Player& p, uint8_t highReg, uint32_t address) {
  WriteRegister16(p, highReg, AddressHigh(address));
  WriteRegister16(p, static_cast<uint8_t>(highReg + 1), AddressLow(address));
}

// The card needs time after a voice stop and after address writes: reads of Mix Control.
inline void Pause(Player& p, int reads = 6) {
  for (int i = 0; i < reads; ++i) p.pc.ports.In8(Port(p, kMixControl));
}

}  // namespace player::gf1
