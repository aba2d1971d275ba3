#pragma once
// The BIOS keyboard buffer at 0040:001E (head at 0040:001A, tail at 0040:001C): words of
// scan code (high byte) and character (low byte). Host front ends and key scripts put keys
// into it; the runtime's key functions take them out.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "pc/memory/memory.h"
#include "pc/timeline.h"

namespace pc {

struct Key {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

namespace keys {
inline constexpr Key kEscape{27, 0x01};
inline constexpr Key kEnter{13, 0x1C};
inline constexpr Key kSpace{32, 0x39};
inline constexpr Key kHome{0, 0x47};
inline constexpr Key kEnd{0, 0x4F};
inline constexpr Key kUp{0, 0x48};
inline constexpr Key kDown{0, 0x50};
inline constexpr Key kPageUp{0, 0x49};
inline constexpr Key kPageDown{0, 0x51};
}  // namespace keys

// A script's end after a last wait: no key is pressed, but until then keys can still come, so
// a program waiting for one waits that long before it reads Escape.
inline constexpr Key kScriptEnd{0, 0};

// A key pressed at a fixed emulated time, counted from power-on.
struct ScriptedKey {
  Time at = 0;
  Key key;
  bool operator==(const ScriptedKey&) const = default;
};

class Keyboard {
 public:
  explicit Keyboard(Memory& memory);

  // False when the buffer is full (the key is lost, as on the PC).
  bool Push(Key key);
  bool HasKey() const;
  std::optional<Key> Pop();

  // Keys that arrive at fixed emulated times. With a script, once its last key is in the
  // buffer no more keys come.
  void SetScript(std::vector<ScriptedKey> script);
  // Whether keys can still arrive: a script with keys left, or an interactive front end.
  void SetInteractive(bool interactive) {
    std::lock_guard guard(lock_);  // a host thread changes it while the foreground reads keys
    interactive_ = interactive;
  }
  bool MoreKeysCanCome() const;
  // When the next scripted key arrives, if any.
  std::optional<Time> NextScriptedKeyTime() const;
  // Puts in every scripted key due by t. The foreground calls it with its own time, since in
  // a live run the machine may not have got there yet.
  void DeliverDue(Time t);

  // When the next scripted key is due, kept for the machine's event loop, which reads it
  // without the lock.
  NextEvent nextEvent;
  void OnEvent(Time t);

  std::mutex& lock() { return lock_; }

 private:
  bool PushLocked(Key key);
  void NoteNextScripted();  // under the lock

  Memory& memory_;
  std::vector<ScriptedKey> script_;
  size_t nextScripted_ = 0;
  bool interactive_ = false;
  mutable std::mutex lock_;  // host threads push while the foreground pops
};

}  // namespace pc
