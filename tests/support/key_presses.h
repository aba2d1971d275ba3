#pragma once
// Scripted keys written out in a test, for tests below the host's key-script parser:
//   test::KeyPresses().Wait(pc::Millis(500)).Press(pc::keys::kDown).Frames(1).Press(pc::keys::kEscape)
#include <cstdint>
#include <vector>

#include "pc/keyboard/keyboard.h"
#include "pc/time.h"
#include "pc/vga/vga.h"

namespace test {

inline constexpr pc::Key kKeyA{'a', 0x1E};  // a printable key, with its US scan code

class KeyPresses {
 public:
  // Delays the keys pressed after it.
  KeyPresses& Wait(pc::Time t) {
    at_ += t;
    return *this;
  }
  // Delays the keys pressed after it by n display frames.
  KeyPresses& Frames(uint64_t n) { return Wait(pc::EventTime(n, 1, pc::kVgaFrameHz)); }
  KeyPresses& Press(pc::Key key) {
    keys_.push_back({at_, key});
    return *this;
  }
  const std::vector<pc::ScriptedKey>& keys() const { return keys_; }
  operator std::vector<pc::ScriptedKey>() const { return keys_; }

 private:
  pc::Time at_ = 0;
  std::vector<pc::ScriptedKey> keys_;
};

}  // namespace test
