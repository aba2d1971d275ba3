#pragma once
// An interrupt handler that counts its calls and acknowledges its interrupt controller with a
// non-specific EOI, as a plain hardware interrupt handler does.
#include <cstdint>

#include "pc/bus/bus.h"
#include "pc/cpu/cpu.h"

namespace test {

class CountingHandler : public pc::InterruptHandler {
 public:
  explicit CountingHandler(pc::Bus& bus, uint16_t eoiPort = 0x20) : bus_(bus), eoiPort_(eoiPort) {}
  void Run() override {
    ++count;
    bus_.Out8(eoiPort_, 0x20);
  }
  int count = 0;

 private:
  pc::Bus& bus_;
  uint16_t eoiPort_;
};

}  // namespace test
