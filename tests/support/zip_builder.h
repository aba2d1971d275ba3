#pragma once
// ZIP archives written in memory for the tests: members Stored, Deflated (zlib) or Shrunk (by a
// small Shrink encoder of the tests' own, which clears its code table in part whenever it is
// full), with whatever fields a test wants wrong.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace test {

enum class ZipMethod : uint16_t { kStored = 0, kShrunk = 1, kDeflated = 8 };

struct ZipMember {
  std::string name;
  std::vector<uint8_t> data;
  ZipMethod method = ZipMethod::kStored;
  uint16_t flags = 0;
  std::optional<uint16_t> methodNumber;        // stored in place of the method's own
  std::optional<uint32_t> crc;                 // a CRC-32 other than the data's
  std::optional<uint32_t> size;                // a size other than the data's
  bool folder = false;                         // a folder entry (name ending in '/')
  std::optional<std::vector<uint8_t>> packed;  // the data as the method made it, made already
};

// A member of that name, data and method, the rest as the data says.
ZipMember Member(std::string name, std::vector<uint8_t> data,
                 ZipMethod method = ZipMethod::kStored);

std::vector<uint8_t> Bytes(std::string_view text);

// A whole archive: local headers and data, the central directory, its end record.
std::vector<uint8_t> BuildZip(const std::vector<ZipMember>& members);

// Shrink: codes of 9 to 13 bits (256, 1 before each code that needs one bit more), and 256, 2
// with every leaf of the code table freed whenever the table is full. `clears` counts those.
std::vector<uint8_t> Shrink(std::span<const uint8_t> data, int* clears = nullptr);

// Raw Deflate of the data, as a ZIP member holds it.
std::vector<uint8_t> Deflated(std::span<const uint8_t> data);

uint32_t Crc32Of(std::span<const uint8_t> data);

}  // namespace test
