#pragma once
// For the chip's tests: an emulated PC whose card is driven through its ports alone, with the
// register protocol written out (select the register, then Data High or the 16-bit data port).
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/gf1/registers.h"
#include "pc/machine/machine.h"

namespace pc::gf1 {

class CardRig {
 public:
  explicit CardRig(MachineConfig config = {})
      : machine(std::make_unique<Machine>(std::move(config))),
        bus(machine->bus),
        base(machine->gf1.basePort()) {}

  uint16_t Port(uint16_t offset) const { return static_cast<uint16_t>(base + offset); }
  void Select(uint8_t voice) { bus.Out8(Port(kVoiceSelect), voice); }
  void Reg8(uint8_t reg, uint8_t value) {
    bus.Out8(Port(kRegisterSelect), reg);
    bus.Out8(Port(kDataHigh), value);
  }
  void Reg16(uint8_t reg, uint16_t value) {
    bus.Out8(Port(kRegisterSelect), reg);
    bus.Out16(Port(kDataLow), value);
  }
  // A register's high byte through its read form, and the whole word.
  uint8_t Read8(uint8_t reg) {
    bus.Out8(Port(kRegisterSelect), static_cast<uint8_t>(reg | kReadForm));
    return bus.In8(Port(kDataHigh));
  }
  uint16_t Read16(uint8_t reg) {
    bus.Out8(Port(kRegisterSelect), static_cast<uint8_t>(reg | kReadForm));
    return bus.In16(Port(kDataLow));
  }
  // A sound-memory address into a Start, End or Current pair: high word, then low.
  void Address(uint8_t highReg, uint32_t a) {
    Reg16(highReg, AddressHigh(a));
    Reg16(static_cast<uint8_t>(highReg + 1), AddressLow(a));
  }
  // Bytes into sound memory through the DRAM I/O address and data port.
  void Poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      const uint32_t a = address + static_cast<uint32_t>(i);
      Reg16(kDramAddressLow, static_cast<uint16_t>(a & 0xFFFF));
      Reg8(kDramAddressHigh, static_cast<uint8_t>(a >> 16));
      bus.Out8(Port(kDramData), bytes[i]);
    }
  }

  std::unique_ptr<Machine> machine;
  Bus& bus;
  uint16_t base;
};

}  // namespace pc::gf1
