#include "pc/keyboard/keyboard.h"

namespace pc {

namespace {

constexpr uint32_t kHeadPtr = 0x41A;
constexpr uint32_t kTailPtr = 0x41C;
constexpr uint16_t kBufferStart = 0x1E;  // offsets from 0x400
constexpr uint16_t kBufferEnd = 0x3E;

uint16_t Advance(uint16_t offset) {
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= kBufferEnd ? kBufferStart : offset;
}

}  // namespace

Keyboard::Keyboard(Memory& memory) : memory_(memory) {
  memory_.Write16(kHeadPtr, kBufferStart);
  memory_.Write16(kTailPtr, kBufferStart);
}

bool Keyboard::Push(Key key) {
  std::lock_guard guard(lock_);
  return PushLocked(key);
}

bool Keyboard::PushLocked(Key key) {
  const uint16_t head = memory_.Read16(kHeadPtr);
  const uint16_t tail = memory_.Read16(kTailPtr);
  const uint16_t next = Advance(tail);
  if (next == head) return false;
  memory_.Write16(0x400u + tail, static_cast<uint16_t>(key.ascii | (key.scan << 8)));
  memory_.Write16(kTailPtr, next);
  return true;
}

bool Keyboard::HasKey() const {
  std::lock_guard guard(lock_);
  return memory_.Read16(kHeadPtr) != memory_.Read16(kTailPtr);
}

std::optional<Key> Keyboard::Pop() {
  std::lock_guard guard(lock_);
  const uint16_t head = memory_.Read16(kHeadPtr);
  if (head == memory_.Read16(kTailPtr)) return std::nullopt;
  const uint16_t word = memory_.Read16(0x400u + head);
  memory_.Write16(kHeadPtr, Advance(head));
  return Key{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

void Keyboard::SetScript(std::vector<ScriptedKey> script) {
  std::lock_guard guard(lock_);
  script_ = std::move(script);
  nextScripted_ = 0;
  NoteNextScripted();
}

bool Keyboard::MoreKeysCanCome() const {
  std::lock_guard guard(lock_);
  return interactive_ || nextScripted_ < script_.size();
}

std::optional<Time> Keyboard::NextScriptedKeyTime() const {
  std::lock_guard guard(lock_);
  if (nextScripted_ >= script_.size()) return std::nullopt;
  return script_[nextScripted_].at;
}

void Keyboard::NoteNextScripted() {
  nextEvent.Set(nextScripted_ < script_.size() ? script_[nextScripted_].at : kNever);
}

void Keyboard::OnEvent(Time t) {
  DeliverDue(t);
}

void Keyboard::DeliverDue(Time t) {
  // Every key due by t goes in, in script order; taking it from the script and putting it in
  // the buffer is one step, so no reader sees it in neither place.
  std::lock_guard guard(lock_);
  for (; nextScripted_ < script_.size() && script_[nextScripted_].at <= t; ++nextScripted_)
    if (script_[nextScripted_].key != kScriptEnd) PushLocked(script_[nextScripted_].key);
  NoteNextScripted();
}

}  // namespace pc
