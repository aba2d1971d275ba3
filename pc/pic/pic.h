#pragma once
// The two 8259 interrupt controllers of the AT: master at 0x20/0x21 (IRQ 0-7, vectors 8-15),
// slave at 0xA0/0xA1 (IRQ 8-15, vectors 0x70-0x77) cascaded on the master's IRQ 2.
// Modelled: the IRQ lines' levels, edge-triggered requests (a rising edge sets the request),
// the mask registers, non-specific and specific EOI, fixed priority, reading IRR/ISR through
// OCW3. Not modelled: re-initialisation (ICW).
#include <cstdint>

#include "pc/bus/bus.h"

namespace pc {

class Pic {
 public:
  explicit Pic(Bus& bus);

  // A device drives IRQ line `irq` high or low; the controller sees the rising edges.
  void SetLine(uint8_t irq, bool high) {
    const uint16_t bit = static_cast<uint16_t>(1u << irq);
    const bool rising = high && (lines_ & bit) == 0;
    lines_ = static_cast<uint16_t>(high ? lines_ | bit : lines_ & ~bit);
    if (!rising) return;
    chip_[irq >> 3].irr |= static_cast<uint8_t>(1u << (irq & 7));
    Update();
  }
  // The vector of the interrupt to deliver now, or -1. Acknowledge moves it into service and
  // gives its vector.
  int PendingVector() const { return pending_; }
  int Acknowledge();

  uint16_t mask() const { return static_cast<uint16_t>(chip_[0].imr | (chip_[1].imr << 8)); }

 private:
  struct Chip {
    uint8_t irr = 0, isr = 0, imr = 0;
    uint8_t vectorBase = 0;
    bool readIsr = false;
  };
  static int Highest(const Chip& c, uint8_t requests);
  // The vector to deliver and the lines it takes, from the requests, masks and services.
  void Update() {
    if (((chip_[0].irr & ~chip_[0].imr) | (chip_[1].irr & ~chip_[1].imr)) == 0) {
      pending_ = -1;  // no open request at all: the usual case after an end of interrupt
      return;
    }
    UpdateRequests();
  }
  void UpdateRequests();
  template <int kChip>
  static uint8_t InCommand(void* pic, uint16_t port, Time& wait);
  template <int kChip>
  static void OutCommand(void* pic, uint16_t port, uint8_t value);
  template <int kChip>
  static uint8_t InMask(void* pic, uint16_t port, Time& wait);
  template <int kChip>
  static void OutMask(void* pic, uint16_t port, uint8_t value);

  Chip chip_[2];
  uint16_t lines_ = 0;  // the levels of IRQ 0-15
  int pending_ = -1;
  int pendingMaster_ = -1, pendingSlave_ = -1;  // the lines Acknowledge puts in service
};

}  // namespace pc
