// The formats read through libarchive (opened when the first such archive is met): LHA, RAR,
// 7z, tar (plain or in gzip, bzip2, xz), CAB and ISO 9660 images; and ZIP members in methods
// that are not decoded here.
//
// libarchive reads an archive front to back: a member is found by reading the archive again
// up to it. Where passing a member means decoding it (a compressed tar, solid 7z and RAR, CAB
// folders), the members' sizes in all must keep within the budget, or the archive is refused
// at its opening; archives whose members are passed by seeking (ISO 9660, plain tar, LHA) are
// not bounded so.
#include <array>
#include <cstring>

#include "host/archive/formats.h"
#include "host/dynlib/libarchive.h"

namespace host::archive {

namespace {

bool At(std::span<const uint8_t> b, size_t at, std::string_view magic) {
  return at + magic.size() <= b.size() &&
         std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

// A tar header's checksum: its bytes summed with the checksum field taken as spaces.
bool TarChecksumHolds(std::span<const uint8_t> b) {
  if (b.size() < 512) return false;
  uint32_t sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : b[i];
  uint32_t stored = 0;
  bool digits = false;
  for (size_t i = 148; i < 156; ++i) {
    if (b[i] >= '0' && b[i] <= '7') {
      stored = stored * 8 + (b[i] - '0');
      digits = true;
    } else if (digits || (b[i] != ' ' && b[i] != 0)) {
      break;
    }
  }
  return digits && stored == sum && b[0] != 0;
}

struct Kind {
  const char* name = nullptr;  // null: not one of these formats
  bool seeks = false;          // members are passed without decoding them
  bool compressed = false;     // a compressed stream, which may hold a tar or not
};

Kind KindOf(std::span<const uint8_t> b) {
  if (b.size() >= 7 && b[2] == '-' && b[3] == 'l' && (b[4] == 'h' || b[4] == 'z') && b[6] == '-')
    return {"LHA", true, false};
  if (At(b, 0, "Rar!\x1A\x07")) return {"RAR", false, false};
  if (At(b, 0, "7z\xBC\xAF\x27\x1C")) return {"7z", false, false};
  if (At(b, 0, "MSCF")) return {"CAB", false, false};
  if (At(b, 0x8001, "CD001")) return {"ISO 9660", true, false};
  if (At(b, 257, "ustar") || TarChecksumHolds(b)) return {"tar", true, false};
  if (At(b, 0, "\x1F\x8B\x08")) return {"tar (gzip)", false, true};
  if (At(b, 0, "BZh") && b.size() > 3 && b[3] >= '1' && b[3] <= '9')
    return {"tar (bzip2)", false, true};
  if (At(b, 0,
         std::string_view("\xFD"
                          "7zXZ\0",
                          6)))
    return {"tar (xz)", false, true};
  if (At(b, 0, "\x1F\x9D")) return {"tar (compress)", false, true};
  return {};
}

class Reader {
 public:
  Reader(const LibarchiveFunctions& la, std::span<const uint8_t> bytes, bool zipOnly)
      : la_(la), a_(la.read_new()) {
    if (a_ == nullptr) return;
    if (zipOnly) {
      la.read_support_format_zip(a_);
    } else {
      la.read_support_format_7zip(a_);
      la.read_support_format_cab(a_);
      la.read_support_format_iso9660(a_);
      la.read_support_format_lha(a_);
      la.read_support_format_rar(a_);
      la.read_support_format_rar5(a_);
      la.read_support_format_tar(a_);
      la.read_support_filter_gzip(a_);
      la.read_support_filter_bzip2(a_);
      la.read_support_filter_xz(a_);
      la.read_support_filter_lzma(a_);
      la.read_support_filter_compress(a_);
    }
    opened_ = la.read_open_memory(a_, bytes.data(), bytes.size()) == ARCHIVE_OK;
  }
  ~Reader() {
    if (a_ != nullptr) la_.read_free(a_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The next entry, or null at the end (ok() false: at a fault).
  ::archive_entry* Next() {
    if (!opened_ || failed_) return nullptr;
    ::archive_entry* e = nullptr;
    const int r = la_.read_next_header(a_, &e);
    if (r == ARCHIVE_EOF) return nullptr;
    if (r < ARCHIVE_WARN) {
      failed_ = true;
      return nullptr;
    }
    return e;
  }
  // Reads up to `size` bytes of the current entry's data.
  bool Data(uint64_t size, Bytes& out) {
    out.clear();
    std::array<uint8_t, 65536> buffer;
    while (out.size() < size) {
      const la_ssize_t n = la_.read_data(a_, buffer.data(), buffer.size());
      if (n < 0) {
        failed_ = true;
        return false;
      }
      if (n == 0) break;
      const size_t take = std::min<size_t>(static_cast<size_t>(n), size - out.size());
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(take));
    }
    return true;
  }
  bool ok() const { return opened_ && !failed_; }
  std::string Error() const {
    const char* why = a_ != nullptr ? la_.error_string(a_) : nullptr;
    return why != nullptr && *why != 0 ? why : "libarchive cannot read it";
  }
  const LibarchiveFunctions& la() const { return la_; }

 private:
  const LibarchiveFunctions& la_;
  ::archive* a_;
  bool opened_ = false;
  bool failed_ = false;
};

constexpr size_t kHeldPrefix = kSniffBytes;  // what is asked to tell an archive

class LibarchiveArchive : public Archive {
 public:
  LibarchiveArchive(Blob data, Kind kind, const LibarchiveFunctions& la,
                    std::shared_ptr<Budget> budget, Tools tools)
      : Archive(std::move(budget), tools), data_(std::move(data)), kind_(kind), la_(la) {}
  const char* format() const override { return kind_.name; }

  std::string Read() {
    Reader r(la_, data_.bytes, false);
    uint64_t total = 0;
    size_t position = 0;
    for (::archive_entry* e; (e = r.Next()) != nullptr; ++position) {
      const auto type = la_.entry_filetype(e);
      if (type != AE_IFREG && type != AE_IFDIR) continue;  // links, devices: nothing to read
      Member m;
      const char* path = la_.entry_pathname(e);
      m.name = path != nullptr ? path : "";
      m.folder = type == AE_IFDIR;
      m.size = la_.entry_size_is_set(e) ? static_cast<uint64_t>(la_.entry_size(e)) : 0;
      m.method = kind_.name;
      total += m.size;
      members_.push_back(std::move(m));
      positions_.push_back(position);
      encrypted_.push_back(la_.entry_is_encrypted(e) != 0);
    }
    if (!r.ok()) return r.Error();
    if (!kind_.seeks && total > budget_->left())
      return "its members come to " + std::to_string(total) +
             " bytes, more than the 256 MB an archive may expand to";
    return "";
  }

 protected:
  std::string Decode(size_t index, uint64_t size, bool, Bytes& out) override {
    if (encrypted_[index]) return "encrypted";
    if (size <= kHeldPrefix) {
      if (held_.empty()) HoldPrefixes();
      if (index < held_.size() && held_[index].size() >= size) {
        out.assign(held_[index].begin(), held_[index].begin() + static_cast<ptrdiff_t>(size));
        return "";
      }
    }
    Reader r(la_, data_.bytes, false);
    size_t position = 0;
    for (::archive_entry* e; (e = r.Next()) != nullptr; ++position) {
      if (position != positions_[index]) continue;
      if (!r.Data(size, out)) return r.Error();
      return "";
    }
    return r.ok() ? "it is no longer where the archive's list said" : r.Error();
  }

 private:
  // The first bytes of every member, in one pass, for looking at what each is.
  void HoldPrefixes() {
    Reader r(la_, data_.bytes, false);
    held_.assign(members_.size(), Bytes());
    size_t position = 0, next = 0;
    for (::archive_entry* e; next < members_.size() && (e = r.Next()) != nullptr; ++position) {
      if (position != positions_[next]) continue;
      if (!members_[next].folder && !encrypted_[next] &&
          !r.Data(std::min<uint64_t>(kHeldPrefix, members_[next].size), held_[next]))
        break;
      ++next;
    }
  }

  Blob data_;
  Kind kind_;
  const LibarchiveFunctions& la_;
  std::vector<size_t> positions_;  // each member's place among libarchive's entries
  std::vector<bool> encrypted_;
  std::vector<Bytes> held_;
};

}  // namespace

bool LooksLikeLibarchiveFormat(std::span<const uint8_t> bytes) {
  return KindOf(bytes).name != nullptr;
}

Opened OpenWithLibarchive(Blob data, std::shared_ptr<Budget> budget, Tools tools) {
  const Kind kind = KindOf(data.bytes);
  std::string error;
  const LibarchiveFunctions* la = Libarchive(&error);
  if (la == nullptr) return {nullptr, std::string(kind.name) + " archives are read by " + error};
  auto archive = std::make_unique<LibarchiveArchive>(std::move(data), kind, *la, budget, tools);
  if (std::string why = archive->Read(); !why.empty()) {
    // A compressed file that holds no tar is a compressed file, not an archive.
    if (kind.compressed && archive->members().empty()) return {};
    return {nullptr, why};
  }
  return {std::move(archive), ""};
}

std::string ExtractThroughLibarchive(std::span<const uint8_t> zip, size_t index, uint64_t size,
                                     Bytes& out) {
  std::string error;
  const LibarchiveFunctions* la = Libarchive(&error);
  if (la == nullptr) return "its method is read by " + error;
  Reader r(*la, zip, true);
  size_t position = 0;
  // Its seekable reader goes through the central directory in order, as the members are listed.
  for (::archive_entry* e; (e = r.Next()) != nullptr; ++position) {
    if (position != index) continue;
    if (!r.Data(size, out)) return r.Error();
    return "";
  }
  return r.ok() ? "libarchive does not find it" : r.Error();
}

}  // namespace host::archive
