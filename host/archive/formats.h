#pragma once
// The archive formats' own readers, for archive.cpp, which tells them apart. Each takes the
// whole archive's bytes; the opened archive keeps them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/archive/archive.h"

namespace host::archive {

// Little-endian fields of a stored header, read inside its bytes only.
inline uint32_t Le16(std::span<const uint8_t> b, size_t at) {
  return at + 2 <= b.size() ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 : 0;
}
inline uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return at + 4 <= b.size() ? Le16(b, at) | Le16(b, at + 2) << 16 : 0;
}

// The CRC-32 of PKZIP and ARJ.
uint32_t Crc32(std::span<const uint8_t> bytes);

// Where a ZIP's end of central directory record lies, if it has one (searched within the
// comment's reach of the end).
std::optional<size_t> FindZipEnd(std::span<const uint8_t> bytes);
Opened OpenZip(Blob data, size_t end, std::shared_ptr<Budget> budget, Tools tools);

// Where an ARJ archive's main header starts: at 0, or after a self-extracting program.
std::optional<size_t> FindArjStart(std::span<const uint8_t> bytes);
Opened OpenArj(Blob data, size_t start, std::shared_ptr<Budget> budget, Tools tools);

// Whether libarchive is to be asked: the signatures of the formats taken through it.
bool LooksLikeLibarchiveFormat(std::span<const uint8_t> bytes);
Opened OpenWithLibarchive(Blob data, std::shared_ptr<Budget> budget, Tools tools);

// A member of a ZIP in a method read here only through libarchive.
// The member at `index` of the central directory, its first `size` bytes.
std::string ExtractThroughLibarchive(std::span<const uint8_t> zip, size_t index, uint64_t size,
                                     Bytes& out);

}  // namespace host::archive
