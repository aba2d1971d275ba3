// Shrink: a dynamic Ziv-Lempel-Welch code whose width the compressor controls (256 then 1: one
// bit wider, up to 13) and whose table it clears in part (256 then 2: every leaf goes, and the
// freed codes are taken again lowest first).
#include <array>

#include "host/archive/bit_reader.h"
#include "host/archive/pkzip_methods.h"

namespace host::archive {

namespace {

constexpr unsigned kFirstWidth = 9;
constexpr unsigned kLastWidth = 13;
constexpr uint32_t kCodes = 1u << kLastWidth;
constexpr uint32_t kControl = 256;
constexpr uint32_t kFirstFree = 257;

class Table {
 public:
  Table() {
    for (uint32_t c = 0; c < 256; ++c) {
      suffix_[c] = static_cast<uint8_t>(c);
      used_[c] = true;
    }
  }

  bool Known(uint32_t code) const { return code < kCodes && used_[code]; }
  uint32_t nextFree() const { return next_; }

  // The new string: `prefix`'s followed by `last`, at the lowest free code (none when full).
  void Add(uint32_t prefix, uint8_t last) {
    if (next_ >= kCodes) return;
    prefix_[next_] = static_cast<uint16_t>(prefix);
    suffix_[next_] = last;
    used_[next_] = true;
    while (next_ < kCodes && used_[next_]) ++next_;
  }

  // Frees every code that no other code continues.
  void ClearLeaves() {
    std::array<bool, kCodes> continued{};
    for (uint32_t c = kFirstFree; c < kCodes; ++c)
      if (used_[c]) continued[prefix_[c]] = true;
    next_ = kCodes;
    for (uint32_t c = kCodes; c-- > kFirstFree;) {
      if (used_[c] && !continued[c]) used_[c] = false;
      if (!used_[c]) next_ = c;
    }
  }

  // Writes the string of `code` backwards from `end`; its length, or 0 when the chain does not
  // end within the table (a damaged stream can make one loop).
  size_t Spell(uint32_t code, uint8_t* end) const {
    size_t n = 0;
    while (code >= kFirstFree) {
      if (n == kCodes) return 0;
      *--end = suffix_[code];
      ++n;
      code = prefix_[code];
    }
    *--end = static_cast<uint8_t>(code);
    return n + 1;
  }

 private:
  std::array<uint16_t, kCodes> prefix_{};
  std::array<uint8_t, kCodes> suffix_{};
  std::array<bool, kCodes> used_{};
  uint32_t next_ = kFirstFree;
};

}  // namespace

DecodeError Unshrink(std::span<const uint8_t> in, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(size);
  BitReader bits(in);
  Table table;
  unsigned width = kFirstWidth;
  std::optional<uint32_t> previous;
  // A string is at most a code for every code of the table and its first byte, and one more
  // byte when it is the string being defined.
  std::array<uint8_t, kCodes + 2> spelt;
  uint8_t* const end = spelt.data() + spelt.size();
  while (out.size() < size) {
    const uint32_t code = bits.Take(width);
    if (bits.overrun()) return "the Shrink data ends early";
    if (code == kControl) {
      const uint32_t command = bits.Take(width);
      if (bits.overrun()) return "the Shrink data ends early";
      if (command == 1) {
        if (width == kLastWidth) return "a Shrink code grows beyond 13 bits";
        ++width;
      } else if (command == 2) {
        table.ClearLeaves();
      } else {
        return "an unknown Shrink command (256, " + std::to_string(command) + ")";
      }
      continue;
    }
    size_t length = 0;
    if (table.Known(code)) {
      length = table.Spell(code, end);
      if (previous && length != 0) table.Add(*previous, end[-static_cast<ptrdiff_t>(length)]);
    } else if (previous && code == table.nextFree()) {
      // The string being defined: the previous one and its own first byte.
      const size_t n = table.Spell(*previous, end - 1);
      if (n != 0) {
        end[-1] = end[-1 - static_cast<ptrdiff_t>(n)];
        length = n + 1;
        table.Add(*previous, end[-1]);
      }
    } else {
      return "a Shrink code (" + std::to_string(code) + ") that is not in the table";
    }
    if (length == 0) return "the Shrink code table loops";
    const size_t take = std::min(length, size - out.size());
    out.insert(out.end(), end - length, end - length + take);
    previous = code;
  }
  return std::nullopt;
}

}  // namespace host::archive
