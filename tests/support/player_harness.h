#pragma once
// A fresh emulated PC with one player on it, for the player's unit tests.
#include <memory>

#include "pc/machine/machine.h"
#include "player/player.h"

namespace test {

class PlayerHarness {
 public:
  explicit PlayerHarness(pc::MachineConfig config = {})
      : machine(std::make_unique<pc::Machine>(std::move(config))), player(machine->facade()) {}

  std::unique_ptr<pc::Machine> machine;
  player::Player player;
};

}  // namespace test
