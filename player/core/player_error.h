#pragma once
// The result of a load, as the entry points return it and the loaders set it in the load's
// error word.
#include <cstdint>

namespace player::core {

enum class PlayerError : uint16_t {
  kLoaded = 0,
  kCannotOpen = 1,
  kReadFailed = 2,  // internal; a load returns it as kReadError
  kNotEnoughMemory = 3,
  kUnknownFormat = 4,
  kXmTooOld = 5,
  kReadError = 6,
};

// The meaning of a code, for messages.
const char* PlayerErrorText(PlayerError e);

}  // namespace player::core
