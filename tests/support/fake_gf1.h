#pragma once
// A stand-in for the card's ports in unit tests that look only at the player's port traffic:
// remembers Mix Control and answers IRQ Status with a chosen value.
#include <cstdint>

#include "pc/bus/bus.h"
#include "pc/gf1/registers.h"

namespace test {

class FakeGf1Ports {
 public:
  FakeGf1Ports(pc::Bus& bus, uint16_t base) : bus_(bus), base_(base) {
    bus.Attach(base, base + pc::gf1::kRegisterControl, this);
    bus.Attach(base + 0x100, base + pc::gf1::kDramData, this);
  }
  ~FakeGf1Ports() { bus_.Detach(this); }

  uint8_t In8(uint16_t port) {
    if (port == base_ + pc::gf1::kMixControl) return mixControl;
    if (port == base_ + pc::gf1::kIrqStatus) return irqStatus;
    return 0;
  }
  void Out8(uint16_t port, uint8_t value) {
    if (port == base_ + pc::gf1::kMixControl) mixControl = value;
  }

  uint8_t mixControl = 0x0B;
  uint8_t irqStatus = pc::gf1::kIrqStatusTimer1;

 private:
  pc::Bus& bus_;
  uint16_t base_;
};

}  // namespace test
