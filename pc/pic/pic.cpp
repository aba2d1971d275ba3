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
  bus.Attach(kMasterCommand, kMasterCommand, {this, InCommand<0>, OutCommand<0>, nullptr});
  bus.Attach(kMasterMask, kMasterMask, {this, InMask<0>, OutMask<0>, nullptr});
  bus.Attach(kSlaveCommand, kSlaveCommand, {this, InCommand<1>, OutCommand<1>, nullptr});
  bus.Attach(kSlaveMask, kSlaveMask, {this, InMask<1>, OutMask<1>, nullptr});
}

// Highest-priority request that is unmasked and not blocked by one in service (or an equal).
// Priority falls with the line number: the lowest set bit wins.
int Pic::Highest(const Chip& c, uint8_t requests) {
  const unsigned open = requests & ~c.imr & 0xFFu;
  if (open == 0) return -1;
  const int line = std::countr_zero(open);
  if (c.isr != 0 && std::countr_zero(static_cast<unsigned>(c.isr)) <= line) return -1;
  return line;
}

void Pic::UpdateRequests() {
  const int slave = Highest(chip_[1], chip_[1].irr);
  uint8_t requests = chip_[0].irr;
  if (slave >= 0) requests |= 1u << kCascadeLine;
  const int m = Highest(chip_[0], requests);
  pendingMaster_ = m;
  pendingSlave_ = -1;
  if (m < 0) {
    pending_ = -1;
  } else if (m != kCascadeLine) {
    pending_ = chip_[0].vectorBase + m;
  } else if (slave >= 0) {
    pendingSlave_ = slave;
    pending_ = chip_[1].vectorBase + slave;
  } else {
    pending_ = -1;  // the cascade line's own request with nothing behind it
    pendingMaster_ = -1;
  }
}

int Pic::Acknowledge() {
  const int vector = pending_;
  if (vector < 0) return -1;
  chip_[0].isr |= static_cast<uint8_t>(1u << pendingMaster_);
  chip_[0].irr &= static_cast<uint8_t>(~(1u << pendingMaster_));
  if (pendingSlave_ >= 0) {
    chip_[1].isr |= static_cast<uint8_t>(1u << pendingSlave_);
    chip_[1].irr &= static_cast<uint8_t>(~(1u << pendingSlave_));
  }
  // What was the highest request is in service now, and it blocks every other.
  pending_ = -1;
  return vector;
}

template <int kChip>
uint8_t Pic::InCommand(void* pic, uint16_t, Time&) {
  const Chip& c = static_cast<Pic*>(pic)->chip_[kChip];
  return c.readIsr ? c.isr : c.irr;
}

template <int kChip>
void Pic::OutCommand(void* pic, uint16_t, uint8_t value) {
  Pic& self = *static_cast<Pic*>(pic);
  Chip& c = self.chip_[kChip];
  if (value == kNonSpecificEoi) {  // what every handler sends: the first case
    c.isr &= static_cast<uint8_t>(c.isr - 1);
    self.Update();
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3
    if (value & 0x02) c.readIsr = (value & 0x01) != 0;
    return;
  }
  if ((value & 0x18) != 0) return;  // ICW1: re-initialisation is not modelled
  const uint8_t command = value & 0xE0;
  if (command == kNonSpecificEoi) {
    c.isr &= static_cast<uint8_t>(c.isr - 1);  // the highest-priority bit in service
  } else if (command == kSpecificEoi) {
    c.isr &= static_cast<uint8_t>(~(1u << (value & 7)));
  } else {
    return;
  }
  self.Update();
}

template <int kChip>
uint8_t Pic::InMask(void* pic, uint16_t, Time&) {
  return static_cast<Pic*>(pic)->chip_[kChip].imr;
}

template <int kChip>
void Pic::OutMask(void* pic, uint16_t, uint8_t value) {
  Pic& self = *static_cast<Pic*>(pic);
  self.chip_[kChip].imr = value;
  self.Update();
}

}  // namespace pc
