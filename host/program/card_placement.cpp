#include "host/program/card_placement.h"

#include <string_view>

#include "pc/dos/dos.h"
#include "player/control/ultrasnd.h"

namespace host {

namespace {

namespace control = player::control;

// The value the player's lookup will find in the program's environment block. The DOS puts
// the ULTRASND entries first and leaves out one it cannot store (one with a zero byte, or too
// long for the block); the lookup takes the first stored one, at most 12 characters of it.
control::EnvValue UltrasndValue(const std::vector<std::string>& environment) {
  constexpr std::string_view kPrefix = "ULTRASND=";
  for (const std::string& entry : environment) {
    if (!entry.starts_with(kPrefix) || entry.find('\0') != std::string::npos) continue;
    if (entry.size() + 2 > pc::kEnvironmentLimit) continue;  // with the block's two zero bytes
    control::EnvValue value{};
    entry.copy(value.data(), value.size() - 1, kPrefix.size());
    return value;
  }
  return {};
}

}  // namespace

CardPlacement PlaceCard(const std::vector<std::string>& environment) {
  const control::EnvValue value = UltrasndValue(environment);
  if (control::CheckUltrasnd(value).state != control::UltrasndState::kUsable) return {};
  return {control::PortFromValue(value), control::IrqFromValue(value),
          control::DmaFromValue(value)};
}

}  // namespace host
