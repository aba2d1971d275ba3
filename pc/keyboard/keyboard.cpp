#include "pc/keyboard/keyboard.h"

#include <cctype>
#include <charconv>
#include <cstring>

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

struct NamedKey {
  const char* name;
  Key key;
};
constexpr NamedKey kNamedKeys[] = {
    {"Esc", keys::kEscape},   {"Enter", keys::kEnter}, {"Space", keys::kSpace},
    {"Home", keys::kHome},    {"End", keys::kEnd},     {"Up", keys::kUp},
    {"Down", keys::kDown},    {"PgUp", keys::kPageUp}, {"PgDn", keys::kPageDown},
};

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

Key KeyForChar(char c) { return Key{static_cast<uint8_t>(c), ScanForChar(c)}; }

std::optional<Key> KeyByName(std::string_view name) {
  for (const auto& k : kNamedKeys)
    if (name == k.name) return k.key;
  if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0])))
    return KeyForChar(name[0]);
  return std::nullopt;
}

std::optional<std::vector<ScriptedKey>> ParseKeyScript(std::string_view text, std::string* error) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == ';' || text[i] == '\t' ||
                               text[i] == '\n' || text[i] == '\r'))
      ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ';' && text[j] != '\t' &&
           text[j] != '\n' && text[j] != '\r')
      ++j;
    if (j > i) tokens.push_back(text.substr(i, j - i));
    i = j;
  }
  std::vector<ScriptedKey> out;
  Time at = 0;
  auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  for (size_t t = 0; t < tokens.size(); ++t) {
    const std::string_view tok = tokens[t];
    if (tok == "wait") {
      if (t + 1 >= tokens.size()) return fail("key script: 'wait' needs a time such as 500ms, 2s or 30f");
      const std::string_view arg = tokens[++t];
      uint64_t n = 0;
      const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
      const std::string_view unit(end, static_cast<size_t>(arg.data() + arg.size() - end));
      if (ec != std::errc() || end == arg.data())
        return fail("key script: bad wait time '" + std::string(arg) + "'");
      if (unit == "ms") {
        at += Millis(n);
      } else if (unit == "s") {
        at += n * kNanosPerSecond;
      } else if (unit == "f") {
        at += EventTime(n, 1, kFrameHz);
      } else {
        return fail("key script: wait time '" + std::string(arg) + "' needs a unit: ms, s or f");
      }
      continue;
    }
    const auto key = KeyByName(tok);
    if (!key) return fail("key script: unknown key '" + std::string(tok) + "'");
    out.push_back({at, *key});
  }
  return out;
}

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

Time Keyboard::NextEventTime() const {
  std::lock_guard guard(lock_);
  return nextScripted_ < script_.size() ? script_[nextScripted_].at : kNever;
}

void Keyboard::OnEvent(Time t) { DeliverDue(t); }

void Keyboard::DeliverDue(Time t) {
  // Every key due by t goes in, in script order; taking it from the script and putting it in
  // the buffer is one step, so no reader sees it in neither place.
  std::lock_guard guard(lock_);
  while (nextScripted_ < script_.size() && script_[nextScripted_].at <= t)
    PushLocked(script_[nextScripted_++].key);
}

}  // namespace pc
