#include "host/program/card_placement.h"

#include "pc/dos/dos.h"
#include "pc/memory/memory.h"
#include "player/control/ultrasnd.h"

namespace host {

CardPlacement PlaceCard(const std::vector<std::string>& environment) {
  // The environment block as the program will see it, in a scratch machine memory.
  pc::Memory memory;
  pc::Dos dos(memory, ".", environment);
  const auto value = player::control::FindUltrasnd(memory, dos.CurrentPsp());
  if (player::control::CheckUltrasnd(value).state != player::control::UltrasndState::kUsable)
    return {};
  return {player::control::PortFromValue(value), player::control::IrqFromValue(value),
          player::control::DmaFromValue(value)};
}

}  // namespace host
