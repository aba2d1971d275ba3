#pragma once
// What the system's code is given of the machine: ports, the interrupt flag and vectors,
// memory, DOS and the runtime. Devices are reached only through ports.
#include "pc/bus/bus.h"
#include "pc/clock.h"
#include "pc/cpu/cpu.h"
#include "pc/memory/memory.h"

namespace pc {

class Dos;
class Runtime;

struct Facade {
  Bus& ports;
  Cpu& cpu;
  Memory& memory;
  Dos& dos;
  Runtime& runtime;
  Clock& clock;
};

}  // namespace pc
