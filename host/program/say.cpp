#include "host/program/say.h"

#include <cstdio>

#include "host/screen/cp437.h"

namespace host {

namespace {

void Escape(std::string& out, uint8_t b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[b >> 4];
  out += kHex[b & 15];
}

// The length of the UTF-8 character at the text's start, or 0 when it is not a whole, well
// formed character of U+00A0 or above (the C1 controls U+0080..U+009F steer terminals too).
size_t Utf8Length(std::string_view s) {
  const auto b = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
  const auto follows = [&](size_t n) {
    if (s.size() < n) return false;
    for (size_t i = 1; i < n; ++i)
      if ((b(i) & 0xC0) != 0x80) return false;
    return true;
  };
  char32_t c = 0;
  size_t n = 0;
  if (b(0) >= 0xC2 && b(0) <= 0xDF) {
    n = 2;
    if (!follows(n)) return 0;
    c = (b(0) & 0x1Fu) << 6 | (b(1) & 0x3Fu);
  } else if (b(0) >= 0xE0 && b(0) <= 0xEF) {
    n = 3;
    if (!follows(n)) return 0;
    c = (b(0) & 0x0Fu) << 12 | (b(1) & 0x3Fu) << 6 | (b(2) & 0x3Fu);
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  } else if (b(0) >= 0xF0 && b(0) <= 0xF4) {
    n = 4;
    if (!follows(n)) return 0;
    c = (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
    if (c < 0x10000 || c > 0x10FFFF) return 0;
  } else {
    return 0;
  }
  return c >= 0xA0 ? n : 0;
}

void Write(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string Printable(std::string_view text, Origin origin) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      Escape(out, b);
      ++i;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else if (origin == Origin::kDisk) {
      AppendUtf8(out, kCp437[b]);
      ++i;
    } else if (const size_t n = Utf8Length(text.substr(i)); n != 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      Escape(out, b);
      ++i;
    }
  }
  return out;
}

void SayLine(std::string_view line, Origin origin) {
  std::string out = Printable(line, origin);
  out += '\n';
  Write(out);
}

void SayProgress(std::string_view line) {
  std::string out(1, '\r');
  out += Printable(line, Origin::kHost);
  Write(out);
}

void EndProgress() {
  Write("\n");
}

}  // namespace host
