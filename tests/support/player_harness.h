#pragma once
// A fresh emulated PC with one player on it, for the player's unit tests.
#include <memory>

#include "pc/machine/machine.h"
#include "player/player.h"

namespace test {

class PlayerHarness {
 public:
  explicit PlayerHarness(pc::MachineConfig config = {})
      : machine(std::make_unique<pc::Machine>(std::move(config))),
        player(
            pc::Facade{machine->bus, machine->cpu, machine->memory, Dos(), Runtime(), *machine}) {}

  std::unique_ptr<pc::Machine> machine;
  player::Player player;

 private:
  // The machine does not carry DOS and the runtime yet; nothing here reaches them.
  pc::Dos& Dos() { return *reinterpret_cast<pc::Dos*>(placeholder_); }
  pc::Runtime& Runtime() { return *reinterpret_cast<pc::Runtime*>(placeholder_); }
  alignas(16) unsigned char placeholder_[16]{};
};

}  // namespace test
