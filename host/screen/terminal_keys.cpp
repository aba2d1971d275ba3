#include "host/screen/terminal_keys.h"

#include "host/screen/key_layout.h"

namespace host {

namespace {

// The key a complete sequence names (the bytes after ESC), if it is one of the viewer's.
std::optional<pc::Key> SequenceKey(std::string_view seq) {
  namespace k = pc::keys;
  const char final = seq.back();
  if (seq[0] == 'O' && final == 'M') return k::kEnter;  // keypad Enter
  if (seq[0] != 'O' && final == '~') {
    // ESC [ n ~ (modifiers after a ';' are ignored).
    const std::string_view n = seq.substr(1, seq.find_first_of(";~") - 1);
    if (n == "1" || n == "7") return k::kHome;
    if (n == "4" || n == "8") return k::kEnd;
    if (n == "5") return k::kPageUp;
    if (n == "6") return k::kPageDown;
    return std::nullopt;
  }
  switch (final) {
    case 'A':
      return k::kUp;
    case 'B':
      return k::kDown;
    case 'C':
      return kRightKey;
    case 'D':
      return kLeftKey;
    case 'H':
      return k::kHome;
    case 'F':
      return k::kEnd;
    case 'Z':
      return kBackTabKey;
    default:
      return std::nullopt;
  }
}

}  // namespace

TerminalInput TerminalKeyParser::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  return Parse(false);
}

TerminalInput TerminalKeyParser::Flush() {
  return Parse(true);
}

TerminalInput TerminalKeyParser::Parse(bool final) {
  TerminalInput in;
  size_t i = 0;
  while (i < buffer_.size()) {
    const auto c = static_cast<uint8_t>(buffer_[i]);
    if (c == 0x1B) {
      if (i + 1 == buffer_.size()) {
        if (!final) break;  // a lone ESC, or the start of a sequence still coming
        in.keys.push_back(pc::keys::kEscape);
        ++i;
        continue;
      }
      const char intro = buffer_[i + 1];
      if (intro != '[' && intro != 'O') {  // ESC then a key: Escape, then that key
        in.keys.push_back(pc::keys::kEscape);
        ++i;
        continue;
      }
      // A sequence ends at its final byte (0x40-0x7E); ESC O takes exactly one more.
      size_t end = i + 2;
      if (intro == 'O') {
        if (end >= buffer_.size()) {
          if (!final) break;
          in.keys.push_back(pc::keys::kEscape);
          i = buffer_.size();
          continue;
        }
      } else {
        while (end < buffer_.size() && !(buffer_[end] >= 0x40 && buffer_[end] <= 0x7E)) ++end;
        if (end >= buffer_.size()) {
          if (!final) break;
          i = buffer_.size();  // an unfinished sequence is dropped
          continue;
        }
      }
      if (const auto key = SequenceKey(std::string_view(buffer_).substr(i + 1, end - i)))
        in.keys.push_back(*key);
      i = end + 1;
      continue;
    }
    if (c == 0x03) {
      in.interrupt = true;
    } else if (c == 0x1A) {
      in.stop = true;
    } else if (c == '\r' || c == '\n') {
      in.keys.push_back(pc::keys::kEnter);
    } else if (c == ' ') {
      in.keys.push_back(pc::keys::kSpace);
    } else if (c == '\t') {
      in.keys.push_back(kTabKey);
    } else if (c > 0x20 && c < 0x7F) {
      in.keys.push_back(KeyForChar(static_cast<char>(c)));
    }
    ++i;
  }
  buffer_.erase(0, i);
  return in;
}

}  // namespace host
