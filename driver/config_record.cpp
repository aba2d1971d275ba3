#include "driver/config_record.h"

#include <algorithm>

namespace driver {

ConfigRecord ConfigRecord::FromFileBytes(std::span<const uint8_t> file) {
  ConfigRecord r;
  std::copy_n(file.begin(), std::min(file.size(), kSize), r.bytes.begin());
  return r;
}

std::string ConfigRecord::Text(Field f) const {
  const size_t at = static_cast<size_t>(f) * kFieldSize;
  const size_t length = bytes[at];  // at most 255, so it never leaves the field
  return std::string(reinterpret_cast<const char*>(bytes.data() + at + 1), length);
}

}  // namespace driver
