#pragma once
// Little-endian bytes of a module file, for the fixture builders.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test {

class ByteWriter {
 public:
  void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v);
    U8(v >> 8);
  }
  void U32(uint32_t v) {
    U16(v);
    U16(v >> 16);
  }
  // n bytes of text, cut or padded with zeros.
  void Text(const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  // Fills in a field written earlier.
  void PutU16(size_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void PutU32(size_t at, uint32_t v) {
    PutU16(at, v);
    PutU16(at + 2, v >> 16);
  }
  // Pads to the next paragraph; returns its number.
  uint16_t Align() {
    while (bytes.size() % 16) U8(0);
    return static_cast<uint16_t>(bytes.size() / 16);
  }
  std::vector<uint8_t> bytes;
};

}  // namespace test
