#pragma once
// CONFIG.KTZ: 1024 bytes, four fields of 256 bytes, each a length byte N and N characters
// (bytes of a field after its N characters are ignored). A shorter file fills only the
// leading part: the rest reads as zero bytes, so a field it does not reach is empty.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace driver {

struct ConfigRecord {
  static constexpr size_t kSize = 1024;
  static constexpr size_t kFieldSize = 256;
  enum Field : size_t { kModuleFileName = 0, kMusicCredit = 1, kComposedAt = 2, kInfoFileName = 3 };

  std::array<uint8_t, kSize> bytes{};

  // The first min(size, 1024) bytes of a file; the rest stays zero.
  static ConfigRecord FromFileBytes(std::span<const uint8_t> file);

  std::string Text(Field f) const;
  std::string moduleFileName() const { return Text(kModuleFileName); }
  std::string musicCredit() const { return Text(kMusicCredit); }
  std::string composedAt() const { return Text(kComposedAt); }
  std::string infoFileName() const { return Text(kInfoFileName); }
};

}  // namespace driver
