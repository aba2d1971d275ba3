#pragma once
// The two 8259 interrupt controllers of the AT: master at 0x20/0x21 (IRQ 0-7, vectors 8-15),
// slave at 0xA0/0xA1 (IRQ 8-15, vectors 0x70-0x77) cascaded on the master's IRQ 2.
// Modelled: edge-triggered requests, the mask registers, non-specific and specific EOI,
// fixed priority, reading IRR/ISR through OCW3. Not modelled: re-initialisation (ICW).
#include <cstdint>
#include <optional>

#include "pc/bus/bus.h"

namespace pc {

class Pic : public PortDevice {
 public:
  explicit Pic(Bus& bus);

  void Raise(uint8_t irq);  // an edge on the line
  // The vector of the interrupt to deliver now, if any. Acknowledge moves it into service and
  // gives its vector.
  std::optional<uint8_t> PendingVector() const;
  std::optional<uint8_t> Acknowledge();

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;

  uint16_t mask() const { return static_cast<uint16_t>(chip_[0].imr | (chip_[1].imr << 8)); }

 private:
  struct Chip {
    uint8_t irr = 0, isr = 0, imr = 0;
    uint8_t vectorBase = 0;
    bool readIsr = false;
  };
  static std::optional<int> Highest(const Chip& c, uint8_t cascadeLine);
  int SlaveOutput() const;

  Chip chip_[2];
};

}  // namespace pc
