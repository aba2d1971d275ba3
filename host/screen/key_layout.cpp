#include "host/screen/key_layout.h"

#include <cstdint>
#include <cstring>

namespace host {

namespace {

// Scan codes of the US layout for the printable characters 0x20..0x7E.
uint8_t ScanForChar(char c) {
  static constexpr const char* kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                          "\\zxcvbnm,./"};
  static constexpr uint8_t kRowStart[] = {0x02, 0x10, 0x1E, 0x2B};
  static constexpr const char* kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                             "|ZXCVBNM<>?"};
  if (c == ' ') return 0x39;
  for (int r = 0; r < 4; ++r) {
    if (const char* p = std::strchr(kRows[r], c); p && c != 0)
      return static_cast<uint8_t>(kRowStart[r] + (p - kRows[r]));
    if (const char* p = std::strchr(kShifted[r], c); p && c != 0)
      return static_cast<uint8_t>(kRowStart[r] + (p - kShifted[r]));
  }
  return 0;
}

}  // namespace

pc::Key KeyForChar(char c) {
  return pc::Key{static_cast<uint8_t>(c), ScanForChar(c)};
}

}  // namespace host
