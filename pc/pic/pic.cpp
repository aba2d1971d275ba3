#include "pc/pic/pic.h"

#include <bit>

#include "pc/pic/ports.h"

namespace pc {

using namespace pic;

Pic::Pic(Bus& bus) {
  chip_[0].vectorBase = kMasterVectorBase;
  chip_[1].vectorBase = kSlaveVectorBase;
  // As the BIOS leaves them: timer, keyboard, cascade and floppy open on the master.
  chip_[0].imr = 0xB8;
  chip_[1].imr = 0x9D;
  bus.Attach(kMasterCommand, kMasterMask, this);
  bus.Attach(kSlaveCommand, kSlaveMask, this);
}

// Highest-priority request that is unmasked and not blocked by one in service (or an equal).
// Priority falls with the line number: the lowest set bit wins.
std::optional<int> Pic::Highest(const Chip& c, uint8_t requests) {
  const unsigned open = requests & ~c.imr & 0xFFu;
  if (open == 0) return std::nullopt;
  const int line = std::countr_zero(open);
  if (c.isr != 0 && std::countr_zero(static_cast<unsigned>(c.isr)) <= line) return std::nullopt;
  return line;
}

int Pic::SlaveOutput() const {
  const auto s = Highest(chip_[1], chip_[1].irr);
  return s ? *s : -1;
}

void Pic::Raise(uint8_t irq) {
  if (irq < 8) {
    chip_[0].irr |= static_cast<uint8_t>(1u << irq);
  } else if (irq < 16) {
    chip_[1].irr |= static_cast<uint8_t>(1u << (irq - 8));
  }
}

std::optional<uint8_t> Pic::PendingVector() const {
  uint8_t requests = chip_[0].irr;
  const int slave = SlaveOutput();
  if (slave >= 0) requests |= 1u << kCascadeLine;
  const auto m = Highest(chip_[0], requests);
  if (!m) return std::nullopt;
  if (*m == kCascadeLine && slave >= 0) return static_cast<uint8_t>(chip_[1].vectorBase + slave);
  if (*m == kCascadeLine) return std::nullopt;
  return static_cast<uint8_t>(chip_[0].vectorBase + *m);
}

std::optional<uint8_t> Pic::Acknowledge() {
  uint8_t requests = chip_[0].irr;
  const int slave = SlaveOutput();
  if (slave >= 0) requests |= 1u << kCascadeLine;
  const auto m = Highest(chip_[0], requests);
  if (!m || (*m == kCascadeLine && slave < 0)) return std::nullopt;
  chip_[0].isr |= static_cast<uint8_t>(1u << *m);
  chip_[0].irr &= static_cast<uint8_t>(~(1u << *m));
  if (*m != kCascadeLine) return static_cast<uint8_t>(chip_[0].vectorBase + *m);
  chip_[1].isr |= static_cast<uint8_t>(1u << slave);
  chip_[1].irr &= static_cast<uint8_t>(~(1u << slave));
  return static_cast<uint8_t>(chip_[1].vectorBase + slave);
}

uint8_t Pic::In8(uint16_t port) {
  Chip& c = chip_[port >= kSlaveCommand ? 1 : 0];
  if (port & 1) return c.imr;
  return c.readIsr ? c.isr : c.irr;
}

void Pic::Out8(uint16_t port, uint8_t value) {
  Chip& c = chip_[port >= kSlaveCommand ? 1 : 0];
  if (port & 1) {
    c.imr = value;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) c.readIsr = (value & 0x01) != 0;
    return;
  }
  if ((value & 0x18) != 0) return;  // ICW1: re-initialisation is not modelled
  const uint8_t command = value & 0xE0;
  if (command == kNonSpecificEoi) {  // the highest-priority bit in service
    for (int i = 0; i < 8; ++i) {
      if (c.isr & (1u << i)) {
        c.isr &= static_cast<uint8_t>(~(1u << i));
        break;
      }
    }
  } else if (command == kSpecificEoi) {
    c.isr &= static_cast<uint8_t>(~(1u << (value & 7)));
  }
}

}  // namespace pc
