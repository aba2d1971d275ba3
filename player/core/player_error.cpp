#include "player/core/player_error.h"

namespace player::core {

const char* PlayerErrorText(PlayerError e) {
  switch (e) {
    case PlayerError::kLoaded:
      return "loaded";
    case PlayerError::kCannotOpen:
      return "the file cannot be opened";
    case PlayerError::kReadFailed:
      return "a seek or read failed";
    case PlayerError::kNotEnoughMemory:
      return "not enough memory";
    case PlayerError::kUnknownFormat:
      return "not a module of a known format";
    case PlayerError::kXmTooOld:
      return "XM version older than 1.04";
    case PlayerError::kReadError:
      return "read error (the file is truncated or unreadable)";
  }
  return "unknown error";
}

}  // namespace player::core
