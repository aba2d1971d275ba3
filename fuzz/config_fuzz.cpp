// The CONFIG.KTZ record and the ULTRASND readings on any bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "driver/config_record.h"
#include "player/control/ultrasnd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const driver::ConfigRecord r = driver::ConfigRecord::FromFileBytes(std::span(data, size));
  for (size_t f = 0; f < 4; ++f) {
    if (r.Text(static_cast<driver::ConfigRecord::Field>(f)).size() != r.bytes[f * 256])
      std::abort();
  }
  player::control::EnvValue v{};
  std::memcpy(v.data(), data, std::min<size_t>(size, v.size() - 1));
  const auto check = player::control::CheckUltrasnd(v);
  if (check.state == player::control::UltrasndState::kUsable &&
      (player::control::PortFromValue(v) == 0 || player::control::DmaFromValue(v) > 7 ||
       player::control::IrqFromValue(v) > 15))
    std::abort();
  return 0;
}
