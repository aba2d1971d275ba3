#pragma once
// How every part of the player reaches the card's registers: the register number to Register
// Select, then the value to Data High (8-bit registers) or as one word to the 16-bit data
// port; a read selects the number's read form and reads Data High. The register names and bits
// are the card's own (pc/gf1/registers.h), the same list the chip model decodes.
#include <cstdint>

#include "pc/bus/bus.h"
#include "pc/gf1/registers.h"

namespace player::card {

// Where the card's operations reach it: the PC's ports, and the card's base port.
struct Card {
  pc::Bus& ports;
  uint16_t basePort;
};

// The ramp rate the player programs for every voice: increment 31 at the undivided rate.
inline constexpr uint8_t kRampRate = 0x1F;

inline uint16_t Port(const Card& card, uint16_t offset) {
  return static_cast<uint16_t>(card.basePort + offset);
}

inline void SelectVoice(const Card& card, uint8_t voice) {
  card.ports.Out8(Port(card, pc::gf1::kVoiceSelect), voice);
}

inline void WriteRegister8(const Card& card, uint8_t reg, uint8_t value) {
  card.ports.Out8(Port(card, pc::gf1::kRegisterSelect), reg);
  card.ports.Out8(Port(card, pc::gf1::kDataHigh), value);
}

inline void WriteRegister16(const Card& card, uint8_t reg, uint16_t value) {
  card.ports.Out8(Port(card, pc::gf1::kRegisterSelect), reg);
  card.ports.Out16(Port(card, pc::gf1::kDataLow), value);
}

// Reads an 8-bit register through its read form.
inline uint8_t ReadRegister(const Card& card, uint8_t reg) {
  card.ports.Out8(Port(card, pc::gf1::kRegisterSelect),
                  static_cast<uint8_t>(reg | pc::gf1::kReadForm));
  return card.ports.In8(Port(card, pc::gf1::kDataHigh));
}

// Reads a 16-bit register through its read form: the low byte, then the high.
inline uint16_t ReadRegister16(const Card& card, uint8_t reg) {
  card.ports.Out8(Port(card, pc::gf1::kRegisterSelect),
                  static_cast<uint8_t>(reg | pc::gf1::kReadForm));
  const uint8_t low = card.ports.In8(Port(card, pc::gf1::kDataLow));
  return static_cast<uint16_t>(low | card.ports.In8(Port(card, pc::gf1::kDataHigh)) << 8);
}

// A sound-memory address into a register pair (Start, End or Current): high word, then low.
inline void WriteAddress(const Card& card, uint8_t highReg, uint32_t address) {
  WriteRegister16(card, highReg, pc::gf1::AddressHigh(address));
  WriteRegister16(card, static_cast<uint8_t>(highReg + 1), pc::gf1::AddressLow(address));
}

// The card needs time after a voice stop and after address writes: reads of Mix Control.
inline void Pause(const Card& card, int reads = 6) {
  for (int i = 0; i < reads; ++i) card.ports.In8(Port(card, pc::gf1::kMixControl));
}

}  // namespace player::card
