#pragma once
// The card's ports and registers, and the access protocol every part of the player uses:
// the register number to Register Select, then the value to Data High (8-bit registers) or as
// one word to the 16-bit data port; a read selects the number's read form and reads Data High.
#include <cstdint>

#include "player/player.h"

namespace player::gf1 {

// Port offsets from the base port.
inline constexpr uint16_t kMixControl = 0x000;
inline constexpr uint16_t kIrqStatus = 0x006;
inline constexpr uint16_t kTimerCommand = 0x008;
inline constexpr uint16_t kTimerData = 0x009;
inline constexpr uint16_t kIrqDmaControl = 0x00B;
inline constexpr uint16_t kRegisterControl = 0x00F;
inline constexpr uint16_t kVoiceSelect = 0x102;
inline constexpr uint16_t kRegisterSelect = 0x103;
inline constexpr uint16_t kDataLow = 0x104;
inline constexpr uint16_t kDataHigh = 0x105;
inline constexpr uint16_t kDramData = 0x107;

// Global registers.
inline constexpr uint8_t kActiveVoices = 0x0E;
inline constexpr uint8_t kDmaControl = 0x41;
inline constexpr uint8_t kDmaStartAddress = 0x42;
inline constexpr uint8_t kDramAddressLow = 0x43;
inline constexpr uint8_t kDramAddressHigh = 0x44;
inline constexpr uint8_t kTimerControl = 0x45;
inline constexpr uint8_t kTimer1Count = 0x46;
inline constexpr uint8_t kSamplingControl = 0x49;
inline constexpr uint8_t kReset = 0x4C;
inline constexpr uint8_t kIrqSource = 0x8F;  // read only

// Voice registers.
inline constexpr uint8_t kVoiceControl = 0x00;
inline constexpr uint8_t kFrequencyControl = 0x01;
inline constexpr uint8_t kStartAddressHigh = 0x02;
inline constexpr uint8_t kStartAddressLow = 0x03;
inline constexpr uint8_t kEndAddressHigh = 0x04;
inline constexpr uint8_t kEndAddressLow = 0x05;
inline constexpr uint8_t kVolumeRampRate = 0x06;
inline constexpr uint8_t kVolumeRampStart = 0x07;
inline constexpr uint8_t kVolumeRampEnd = 0x08;
inline constexpr uint8_t kCurrentVolume = 0x09;
inline constexpr uint8_t kCurrentAddressHigh = 0x0A;
inline constexpr uint8_t kCurrentAddressLow = 0x0B;
inline constexpr uint8_t kPanPosition = 0x0C;
inline constexpr uint8_t kVolumeControl = 0x0D;

// Voice Control and Volume Control values.
inline constexpr uint8_t kVoiceStop = 0x03;
inline constexpr uint8_t kVoiceLoop = 0x08;
inline constexpr uint8_t kVoiceBidirectional = 0x10;
inline constexpr uint8_t kVoice16Bit = 0x04;
inline constexpr uint8_t kRampStop = 0x03;
inline constexpr uint8_t kRampUp = 0x00;
inline constexpr uint8_t kRampDown = 0x40;
inline constexpr uint8_t kRampRate = 0x1F;

// A sound-memory byte address in the form 16-bit voices and 16-bit DMA use: the 256 KB bank
// bits kept, the offset within the bank halved.
constexpr uint32_t To16BitAddress(uint32_t a) {
  return (a & 0xC0000) | ((a & 0x3FFFF) >> 1);
}

// The two words of an address register pair.
constexpr uint16_t AddressHigh(uint32_t a) {
  return static_cast<uint16_t>((a >> 7) & 0x1FFF);
}
constexpr uint16_t AddressLow(uint32_t a) {
  return static_cast<uint16_t>((a & 0x7F) << 9);
}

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

// Reads the register through its read form (the number plus 0x80).
inline uint8_t ReadRegister(Player& p, uint8_t reg) {
  p.pc.ports.Out8(Port(p, kRegisterSelect), static_cast<uint8_t>(reg | 0x80));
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
