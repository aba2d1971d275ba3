// ZIP, after PKWARE's APPNOTE: the central directory at the end says what the archive holds,
// each member's local header where its data starts. Stored, Shrunk, Reduced and Imploded
// members are decoded here, Deflated ones by zlib, other methods by libarchive where it reads
// them; every member's CRC-32 is checked.
#include <zlib.h>

#include <algorithm>

#include "host/archive/formats.h"
#include "host/archive/pkzip_methods.h"

namespace host::archive {

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndBytes = 22;
constexpr size_t kCentralBytes = 46;
constexpr size_t kLocalBytes = 30;

constexpr uint32_t kEncrypted = 1u << 0;
constexpr uint32_t kLargeWindow = 1u << 1;  // Implode
constexpr uint32_t kLiteralTree = 1u << 2;  // Implode
constexpr uint32_t kStrongEncryption = 1u << 6;

// The method numbers of APPNOTE 4.4.5 that are read here, and the names of the others.
std::string MethodName(uint32_t method) {
  switch (method) {
    case 0:
      return "Stored";
    case 1:
      return "Shrunk";
    case 2:
    case 3:
    case 4:
    case 5:
      return "Reduced (factor " + std::to_string(method - 1) + ")";
    case 6:
      return "Imploded";
    case 7:
      return "Tokenized";
    case 8:
      return "Deflated";
    case 9:
      return "Deflate64";
    case 10:
      return "PKWARE DCL Imploded";
    case 12:
      return "BZIP2";
    case 14:
      return "LZMA";
    case 18:
      return "IBM TERSE";
    case 19:
      return "IBM LZ77";
    case 93:
      return "Zstandard";
    case 94:
      return "MP3";
    case 95:
      return "XZ";
    case 96:
      return "JPEG";
    case 97:
      return "WavPack";
    case 98:
      return "PPMd";
    case 99:
      return "AES encrypted";
    default:
      return "method " + std::to_string(method);
  }
}

// The methods libarchive's ZIP reader decodes that are not decoded here.
bool LibarchiveReads(uint32_t method) {
  return method == 12 || method == 14 || method == 95 || method == 98;
}

std::string Inflate(std::span<const uint8_t> in, uint64_t size, Bytes& out) {
  out.resize(size);
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return "zlib cannot start";
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(size);
  int r = Z_OK;
  while (z.avail_out > 0 && r == Z_OK) r = inflate(&z, Z_NO_FLUSH);
  const size_t made = size - z.avail_out;
  const std::string why = z.msg != nullptr ? z.msg : "";
  inflateEnd(&z);
  if (made == size) return "";
  if (r == Z_DATA_ERROR) return "its Deflate data is damaged (" + why + ")";
  if (r == Z_STREAM_END) return "its Deflate data ends after " + std::to_string(made) + " bytes";
  return "its Deflate data ends early";
}

class Zip : public Archive {
 public:
  struct Entry {
    uint32_t method = 0;
    uint32_t flags = 0;
    uint32_t crc = 0;
    uint64_t packed = 0;
    uint64_t localHeader = 0;  // where the member's local header lies in `data_`
  };

  Zip(Blob data, std::shared_ptr<Budget> budget, Tools tools)
      : Archive(std::move(budget), tools), data_(std::move(data)) {}
  const char* format() const override { return "ZIP"; }

  std::string Read(size_t end) {
    const auto b = data_.bytes;
    if (Le16(b, end + 4) != 0 || Le16(b, end + 6) != 0)
      return "a ZIP spanning several disks, which is not read here";
    const uint32_t count = Le16(b, end + 10);
    const uint64_t directorySize = Le32(b, end + 12);
    const uint64_t directoryOffset = Le32(b, end + 16);
    if (directoryOffset == 0xFFFFFFFF || count == 0xFFFF)
      return "a ZIP64 archive, which is not read here";
    if (directorySize > end) return "its central directory does not fit before its end";
    // A self-extracting program before the archive moves every offset by its length.
    const uint64_t directory = end - directorySize;
    if (directory < directoryOffset) return "its central directory lies outside the file";
    const uint64_t shift = directory - directoryOffset;

    uint64_t at = directory;
    for (uint32_t i = 0; i < count; ++i) {
      if (at + kCentralBytes > end || Le32(b, at) != kCentralSignature)
        return "its central directory is damaged (entry " + std::to_string(i + 1) + ")";
      Entry e;
      e.flags = Le16(b, at + 8);
      e.method = Le16(b, at + 10);
      e.crc = Le32(b, at + 16);
      e.packed = Le32(b, at + 20);
      const uint64_t size = Le32(b, at + 24);
      const size_t nameLength = Le16(b, at + 28);
      const size_t extra = Le16(b, at + 30), comment = Le16(b, at + 32);
      const uint32_t attributes = Le32(b, at + 38);
      e.localHeader = Le32(b, at + 42) + shift;
      if (at + kCentralBytes + nameLength + extra + comment > end)
        return "its central directory is damaged (entry " + std::to_string(i + 1) + ")";
      Member m;
      m.name.assign(reinterpret_cast<const char*>(b.data() + at + kCentralBytes), nameLength);
      std::replace(m.name.begin(), m.name.end(), '\\', '/');
      m.folder = (!m.name.empty() && m.name.back() == '/') || (attributes & 0x10) != 0;
      m.size = size;
      m.method = MethodName(e.method);
      members_.push_back(std::move(m));
      entries_.push_back(e);
      at += kCentralBytes + nameLength + extra + comment;
    }
    return "";
  }

 protected:
  std::string Decode(size_t index, uint64_t size, bool whole, Bytes& out) override {
    const Entry& e = entries_[index];
    if ((e.flags & (kEncrypted | kStrongEncryption)) != 0 || e.method == 99) return "encrypted";
    const auto b = data_.bytes;
    const uint64_t local = e.localHeader;
    if (local + kLocalBytes > b.size() || Le32(b, local) != kLocalSignature)
      return "its local header is missing";
    const uint64_t start = local + kLocalBytes + Le16(b, local + 26) + Le16(b, local + 28);
    if (start > b.size() || e.packed > b.size() - start) return "its data is cut short";
    const std::span<const uint8_t> in = b.subspan(start, e.packed);
    std::string error;
    switch (e.method) {
      case 0:
        if (size > in.size()) return "its stored data is cut short";
        out.assign(in.begin(), in.begin() + static_cast<ptrdiff_t>(size));
        break;
      case 1:
        error = Unshrink(in, size, out).value_or("");
        break;
      case 2:
      case 3:
      case 4:
      case 5:
        error = Expand(in, static_cast<int>(e.method - 1), size, out).value_or("");
        break;
      case 6:
        error = Explode(in, (e.flags & kLargeWindow) != 0, (e.flags & kLiteralTree) != 0, size, out)
                    .value_or("");
        break;
      case 8:
        error = Inflate(in, size, out);
        break;
      default:
        if (!LibarchiveReads(e.method))
          return "compressed with " + MethodName(e.method) + ", which is not read here";
        error = ExtractThroughLibarchive(b, index, size, out);
        break;
    }
    if (!error.empty()) return error;
    if (whole && Crc32(out) != e.crc) return "its CRC-32 does not match (the data is damaged)";
    return "";
  }

 private:
  Blob data_;
  std::vector<Entry> entries_;
};

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uLong crc = crc32(0, nullptr, 0);
  while (!bytes.empty()) {
    const size_t n = std::min<size_t>(bytes.size(), UINT32_MAX);
    crc = crc32(crc, bytes.data(), static_cast<uInt>(n));
    bytes = bytes.subspan(n);
  }
  return static_cast<uint32_t>(crc);
}

std::optional<size_t> FindZipEnd(std::span<const uint8_t> b) {
  if (b.size() < kEndBytes) return std::nullopt;
  const size_t last = b.size() - kEndBytes;
  const size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  // The record whose comment reaches the file's end exactly.
  for (size_t at = last + 1; at-- > first;)
    if (Le32(b, at) == kEndSignature && at + kEndBytes + Le16(b, at + 20) == b.size()) return at;
  return std::nullopt;
}

Opened OpenZip(Blob data, size_t end, std::shared_ptr<Budget> budget, Tools tools) {
  auto zip = std::make_unique<Zip>(std::move(data), std::move(budget), tools);
  if (std::string error = zip->Read(end); !error.empty()) return {nullptr, error};
  return {std::move(zip), ""};
}

}  // namespace host::archive
