#pragma once
// How every loader reads a file's fields out of the bytes it holds in memory (the header
// buffer, a piece of the file in the staging buffer): little-endian unless named otherwise,
// and never beyond those bytes. A field that runs past their end reads as zero bytes there.
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace player::load {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  uint8_t U8(uint32_t at) const { return Byte(at); }
  int8_t S8(uint32_t at) const { return static_cast<int8_t>(Byte(at)); }
  uint16_t U16(uint32_t at) const { return static_cast<uint16_t>(Byte(at) | Byte(at + 1ull) << 8); }
  uint32_t U32(uint32_t at) const {
    return Byte(at) | Byte(at + 1ull) << 8 | Byte(at + 2ull) << 16 |
           static_cast<uint32_t>(Byte(at + 3ull)) << 24;
  }
  uint16_t U16BigEndian(uint32_t at) const {
    return static_cast<uint16_t>(Byte(at) << 8 | Byte(at + 1ull));
  }
  // Whether the bytes from `at` are the text.
  bool Holds(uint32_t at, std::string_view text) const {
    return at <= bytes_.size() && text.size() <= bytes_.size() - at &&
           std::memcmp(bytes_.data() + at, text.data(), text.size()) == 0;
  }

 private:
  // An offset counts on past 2^32 here: a field never wraps round to the first bytes.
  uint8_t Byte(uint64_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  std::span<const uint8_t> bytes_;
};

}  // namespace player::load
