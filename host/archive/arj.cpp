// ARJ, after its technical note: a main header, then a header before each member's data, each
// header checked by its CRC-32. Stored members are read here; those of methods 1 to 4 by
// 7-Zip's 7zz (no library reads them, and their coding is nowhere described in full). Every
// member's CRC-32 is checked.
#include <algorithm>

#include "host/archive/formats.h"
#include "host/archive/seven_zip.h"

namespace host::archive {

namespace {

constexpr uint32_t kHeaderId = 0xEA60;
constexpr uint32_t kLongestHeader = 2600;
constexpr size_t kSearchReach = 1 << 20;  // how far after a program the archive is looked for

// The basic header's fields.
constexpr size_t kFirstHeaderSize = 0;
constexpr size_t kFlags = 4;
constexpr size_t kMethod = 5;
constexpr size_t kFileType = 6;
constexpr size_t kPackedSize = 12;
constexpr size_t kOriginalSize = 16;
constexpr size_t kCrc = 20;

constexpr uint32_t kGarbled = 0x01;
constexpr uint32_t kVolume = 0x04;
constexpr uint32_t kSplitStart = 0x08;

constexpr uint32_t kMainHeader = 2;
constexpr uint32_t kDirectory = 3;
constexpr uint32_t kVolumeLabel = 4;
constexpr uint32_t kChapterLabel = 5;

struct Header {
  size_t basic = 0;  // where the basic header starts
  size_t size = 0;   // its length; 0 for the end of the archive
  size_t after = 0;  // where what follows the header (and its extended headers) starts
};

// The header at `at`, if one is there whole and its CRC matches.
std::optional<Header> HeaderAt(std::span<const uint8_t> b, size_t at) {
  if (Le16(b, at) != kHeaderId) return std::nullopt;
  Header h;
  h.size = Le16(b, at + 2);
  h.basic = at + 4;
  if (h.size == 0) {
    h.after = h.basic;
    return h;
  }
  if (h.size > kLongestHeader || h.basic + h.size + 4 > b.size()) return std::nullopt;
  if (Crc32(b.subspan(h.basic, h.size)) != Le32(b, h.basic + h.size)) return std::nullopt;
  // Extended headers: a length, that many bytes and their CRC, until a length of 0.
  size_t at2 = h.basic + h.size + 4;
  for (;;) {
    if (at2 + 2 > b.size()) return std::nullopt;
    const size_t extended = Le16(b, at2);
    at2 += 2;
    if (extended == 0) break;
    at2 += extended + 4;
  }
  h.after = at2;
  return h;
}

std::string CString(std::span<const uint8_t> b, size_t at, size_t end) {
  std::string s;
  while (at < end && b[at] != 0) s.push_back(static_cast<char>(b[at++]));
  return s;
}

class Arj : public Archive {
 public:
  struct Entry {
    uint32_t method = 0;
    uint32_t flags = 0;
    uint32_t crc = 0;
    size_t data = 0;
    size_t packed = 0;
  };

  Arj(Blob data, std::shared_ptr<Budget> budget, Tools tools)
      : Archive(std::move(budget), tools), data_(std::move(data)) {}
  const char* format() const override { return "ARJ"; }

  std::string Read(size_t start) {
    start_ = start;
    const auto b = data_.bytes;
    auto h = HeaderAt(b, start);
    if (!h || h->size == 0) return "its main header is damaged";
    size_t at = h->after;
    for (;;) {
      h = HeaderAt(b, at);
      if (!h) return "a damaged header after " + std::to_string(members_.size()) + " members";
      if (h->size == 0) return "";
      const auto basic = b.subspan(h->basic, h->size);
      const uint32_t type = basic[kFileType];
      Entry e;
      e.flags = basic[kFlags];
      e.method = basic[kMethod];
      e.crc = Le32(basic, kCrc);
      e.packed = Le32(basic, kPackedSize);
      e.data = h->after;
      if (e.data + e.packed > b.size() || e.data + e.packed < e.data)
        return "the data of member " + std::to_string(members_.size() + 1) + " is cut short";
      at = e.data + e.packed;
      if (type == kVolumeLabel || type == kChapterLabel || type == kMainHeader) continue;
      Member m;
      m.name = CString(basic, basic[kFirstHeaderSize], basic.size());
      std::replace(m.name.begin(), m.name.end(), '\\', '/');
      m.folder = type == kDirectory;
      m.size = Le32(basic, kOriginalSize);
      m.method = e.method == 0 ? "Stored" : "method " + std::to_string(e.method);
      members_.push_back(std::move(m));
      entries_.push_back(e);
    }
  }

 protected:
  std::string Decode(size_t index, uint64_t size, bool whole, Bytes& out) override {
    const Entry& e = entries_[index];
    if ((e.flags & kGarbled) != 0) return "encrypted";
    if ((e.flags & (kVolume | kSplitStart)) != 0) return "split across volumes";
    const auto in = data_.bytes.subspan(e.data, e.packed);
    if (e.method == 0) {
      if (size > in.size()) return "its stored data is cut short";
      out.assign(in.begin(), in.begin() + static_cast<ptrdiff_t>(size));
    } else if (e.method > 4) {
      return "compressed with ARJ method " + std::to_string(e.method) + ", which is not read here";
    } else if (size > 0) {
      if (!tools_.external)
        return "ARJ method " + std::to_string(e.method) + " is read by 7zz, which is not run here";
      std::string error;
      // 7zz is given the archive from its main header on (without a program before it).
      if (!ExtractWithSevenZip(data_.bytes.subspan(start_), "arj", members_[index].name, size, out,
                               &error))
        return error;
    }
    if (whole && Crc32(out) != e.crc) return "its CRC-32 does not match (the data is damaged)";
    return "";
  }

 private:
  Blob data_;
  size_t start_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace

std::optional<size_t> FindArjStart(std::span<const uint8_t> b) {
  const auto isMain = [&](size_t at) {
    const auto h = HeaderAt(b, at);
    return h && h->size > kFileType && b[h->basic + kFileType] == kMainHeader;
  };
  if (isMain(0)) return 0;
  // After a self-extracting program.
  if (b.size() < 2 || b[0] != 'M' || b[1] != 'Z') return std::nullopt;
  const size_t reach = std::min(b.size(), kSearchReach);
  for (size_t at = 2; at + 4 <= reach; ++at)
    if (b[at] == 0x60 && b[at + 1] == 0xEA && isMain(at)) return at;
  return std::nullopt;
}

Opened OpenArj(Blob data, size_t start, std::shared_ptr<Budget> budget, Tools tools) {
  auto arj = std::make_unique<Arj>(std::move(data), std::move(budget), tools);
  if (std::string error = arj->Read(start); !error.empty()) return {nullptr, error};
  return {std::move(arj), ""};
}

}  // namespace host::archive
