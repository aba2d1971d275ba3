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
            pc::Facade{machine->bus, machine->cpu, machine->memory, machine->dos, Runtime(), *machine}) {}

  std::unique_ptr<pc::Machine> machine;
  player::Player player;

 private:
  // The machine does not carry the runtime yet; nothing here reaches it.
  pc::Runtime& Runtime() { return *reinterpret_cast<pc::Runtime*>(placeholder_); }
  alignas(16) unsigned char placeholder_[16]{};
};

}  // namespace test
