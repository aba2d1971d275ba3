#include "pc/dos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace pc {

std::string_view DosErrorText(uint16_t code) {
  switch (code) {
    case dos_error::kNone:
      return "no error";
    case dos_error::kInvalidFunction:
      return "invalid function";
    case dos_error::kFileNotFound:
      return "file not found";
    case dos_error::kPathNotFound:
      return "path not found";
    case dos_error::kTooManyOpenFiles:
      return "too many open files";
    case dos_error::kAccessDenied:
      return "access denied";
    case dos_error::kInvalidHandle:
      return "invalid handle";
    case dos_error::kArenaTrashed:
      return "memory control blocks destroyed";
    case dos_error::kInsufficientMemory:
      return "insufficient memory";
    case dos_error::kInvalidBlock:
      return "invalid memory block address";
    case dos_error::kInvalidAccessCode:
      return "invalid access code";
    case dos_error::kInvalidData:
      return "invalid data";
    case dos_error::kWriteProtect:
      return "write-protected disk";
    case dos_error::kSeekError:
      return "seek error";
    case dos_error::kReadFault:
      return "read fault";
    default:
      return "unknown error";
  }
}

namespace {

namespace fs = std::filesystem;

// Memory control block fields.
constexpr uint32_t kMcbSignature = 0;
constexpr uint32_t kMcbOwner = 1;
constexpr uint32_t kMcbSize = 3;
constexpr uint8_t kMcbMiddle = 'M';
constexpr uint8_t kMcbLast = 'Z';

// The one of `names` that `name` names: the exact name if present, else the first in name order
// (so the choice does not depend on the folder's order) that matches ignoring case.
template <typename Names>
std::optional<size_t> PickName(const Names& names, std::string_view name) {
  std::optional<size_t> best;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string_view entry = names[i];
    if (entry == name) return i;
    if (SameDosName(entry, name) && (!best || entry < std::string_view(names[*best]))) best = i;
  }
  return best;
}

// The entry of a host folder that `name` names.
std::optional<fs::path> FindEntry(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  if (fs::exists(folder / std::string(name), ec) && !ec) {
    // Exact spelling present (the host is case-sensitive, so this is the exact entry).
    return folder / std::string(name);
  }
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  const auto i = PickName(names, name);
  if (!i) return std::nullopt;
  return folder / names[*i];
}

// The names of a DOS path: it ends at its first zero byte, as an ASCIIZ string does; a drive
// letter is dropped (every drive is the disk); '\\' and '/' both separate.
std::vector<std::string_view> SplitDosPath(std::string_view dosPath) {
  if (const size_t nul = dosPath.find('\0'); nul != std::string_view::npos)
    dosPath = dosPath.substr(0, nul);
  if (dosPath.size() >= 2 && dosPath[1] == ':' &&
      ((dosPath[0] >= 'A' && dosPath[0] <= 'Z') || (dosPath[0] >= 'a' && dosPath[0] <= 'z')))
    dosPath.remove_prefix(2);
  std::vector<std::string_view> names;
  size_t i = 0;
  while (i <= dosPath.size()) {
    size_t j = i;
    while (j < dosPath.size() && dosPath[j] != '\\' && dosPath[j] != '/') ++j;
    names.push_back(dosPath.substr(i, j - i));
    i = j + 1;
  }
  return names;
}

// Walks the names from the root: every name but the last must be a folder; the last may be
// anything (or empty: the folder). `find(place, name)` gives the entry or nothing,
// `isFolder(place)` says whether an entry is a folder.
template <typename Place, typename Find, typename IsFolder>
uint16_t Walk(Place root, std::string_view dosPath, Find find, IsFolder isFolder, Place* found) {
  const std::vector<std::string_view> names = SplitDosPath(dosPath);
  std::vector<Place> stack;  // folders below the root
  auto current = [&] { return stack.empty() ? root : stack.back(); };
  for (size_t n = 0; n < names.size(); ++n) {
    const std::string_view name = names[n];
    const bool last = n + 1 == names.size();
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    const std::optional<Place> entry = find(current(), name);
    if (!entry) return last ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    if (!last && !isFolder(*entry)) return dos_error::kPathNotFound;
    stack.push_back(*entry);
  }
  *found = current();
  return 0;
}

struct Resolved {
  uint16_t error = 0;
  fs::path path;
};

Resolved Resolve(const fs::path& root, std::string_view dosPath) {
  Resolved r;
  r.error = Walk(
      root, dosPath,
      [](const fs::path& folder, std::string_view name) { return FindEntry(folder, name); },
      [](const fs::path& entry) {
        std::error_code ec;
        return fs::is_directory(entry, ec);
      },
      &r.path);
  return r;
}

// On a memory medium: the entry a path names (null for the root itself).
struct ResolvedEntry {
  uint16_t error = 0;
  const MemoryFolder::Entry* entry = nullptr;
};

ResolvedEntry Resolve(const MemoryFolder& root, std::string_view dosPath) {
  const MemoryFolder::Entry rootEntry{"", std::shared_ptr<MemoryFolder>(), nullptr};
  ResolvedEntry r;
  const MemoryFolder::Entry* found = nullptr;
  r.error = Walk<const MemoryFolder::Entry*>(
      &rootEntry, dosPath,
      [&root](const MemoryFolder::Entry* folder,
              std::string_view name) -> std::optional<const MemoryFolder::Entry*> {
        const MemoryFolder& f = folder->folder ? *folder->folder : root;
        const MemoryFolder::Entry* e = FindEntry(f, name);
        if (e == nullptr) return std::nullopt;
        return e;
      },
      [](const MemoryFolder::Entry* e) { return e->folder != nullptr; }, &found);
  if (r.error == 0 && found != &rootEntry) r.entry = found;
  return r;
}

}  // namespace

bool SameDosName(std::string_view a, std::string_view b) {
  const auto lower = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

const MemoryFolder::Entry* FindEntry(const MemoryFolder& folder, std::string_view name) {
  struct Names {
    const std::vector<MemoryFolder::Entry>& entries;
    size_t size() const { return entries.size(); }
    std::string_view operator[](size_t i) const { return entries[i].name; }
  };
  const auto i = PickName(Names{folder.entries}, name);
  return i ? &folder.entries[*i] : nullptr;
}

struct Dos::Impl {
  struct Handle {
    int fd = -1;                                        // a host file, or
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // a file of a memory medium
    uint32_t position = 0;                              // in `bytes`
    uint8_t mode = 0;
    bool open() const { return fd >= 0 || bytes != nullptr; }
  };
  std::vector<Handle> handles;

  Handle* Find(uint16_t handle) {
    return handle < handles.size() && handles[handle].open() ? &handles[handle] : nullptr;
  }
  // The lowest free handle, if any.
  std::optional<uint16_t> FreeSlot() const {
    for (uint16_t slot = kFirstFileHandle; slot < handles.size(); ++slot)
      if (!handles[slot].open()) return slot;
    return std::nullopt;
  }

  // The MCB chain, walked from the start. Returns false when it is damaged.
  template <typename Visit>
  bool Walk(Memory& m, Visit visit) const {
    uint16_t seg = kArenaStart;
    for (;;) {
      const uint32_t a = static_cast<uint32_t>(seg) << 4;
      const uint8_t sig = m.Read8(a + kMcbSignature);
      if (sig != kMcbMiddle && sig != kMcbLast) return false;
      const uint32_t end = static_cast<uint32_t>(seg) + 1 + m.Read16(a + kMcbSize);
      if (end > kArenaEnd || (sig == kMcbLast) != (end == kArenaEnd)) return false;
      if (!visit(seg)) return true;
      // The visit may have joined the blocks after this one into it.
      if (m.Read8(a + kMcbSignature) == kMcbLast) return true;
      seg = static_cast<uint16_t>(seg + 1 + m.Read16(a + kMcbSize));
    }
  }
};

namespace {

RecordView Mcb(Memory& m, uint16_t seg) {
  return RecordView(&m, static_cast<uint32_t>(seg) << 4);
}

uint16_t NextMcb(Memory& m, uint16_t seg) {
  return static_cast<uint16_t>(seg + 1 + Mcb(m, seg).U16(kMcbSize));
}

bool IsFree(Memory& m, uint16_t seg) {
  return Mcb(m, seg).U16(kMcbOwner) == 0;
}

// Joins the free blocks that follow a free block into it.
void JoinFollowing(Memory& m, uint16_t seg) {
  RecordView mcb = Mcb(m, seg);
  while (mcb.U8(kMcbSignature) == kMcbMiddle && IsFree(m, NextMcb(m, seg))) {
    const RecordView next = Mcb(m, NextMcb(m, seg));
    mcb.SetU16(kMcbSize, static_cast<uint16_t>(mcb.U16(kMcbSize) + 1 + next.U16(kMcbSize)));
    mcb.SetU8(kMcbSignature, next.U8(kMcbSignature));
  }
}

// Cuts a block to `paragraphs`, the rest becoming a free block (joined with a free follower).
void Split(Memory& m, uint16_t seg, uint16_t paragraphs) {
  RecordView mcb = Mcb(m, seg);
  const uint16_t size = mcb.U16(kMcbSize);
  if (paragraphs >= size) return;
  const uint16_t restSeg = static_cast<uint16_t>(seg + 1 + paragraphs);
  RecordView rest = Mcb(m, restSeg);
  rest.SetU8(kMcbSignature, mcb.U8(kMcbSignature));
  rest.SetU16(kMcbOwner, 0);
  rest.SetU16(kMcbSize, static_cast<uint16_t>(size - paragraphs - 1));
  mcb.SetU8(kMcbSignature, kMcbMiddle);
  mcb.SetU16(kMcbSize, paragraphs);
  JoinFollowing(m, restSeg);
}

void WriteMcb(Memory& m, uint16_t seg, uint8_t sig, uint16_t owner, uint16_t size) {
  RecordView mcb = Mcb(m, seg);
  mcb.SetU8(kMcbSignature, sig);
  mcb.SetU16(kMcbOwner, owner);
  mcb.SetU16(kMcbSize, size);
  for (uint32_t i = 5; i < 16; ++i) mcb.SetU8(i, 0);
}

}  // namespace

Dos::Dos(Memory& memory, std::shared_ptr<MemoryFolder> medium,
         const std::vector<std::string>& environment)
    : Dos(memory, std::filesystem::path(), environment) {
  medium_ = std::move(medium);
}

Dos::Dos(Memory& memory, std::filesystem::path diskRoot,
         const std::vector<std::string>& environment)
    : memory_(memory), root_(std::move(diskRoot)), impl_(std::make_unique<Impl>()) {
  impl_->handles.resize(kHandleLimit);

  // Environment strings, ULTRASND first so that the 32 KB limit never drops it. An entry that
  // does not fit (with the empty string that ends the block) is left out.
  std::vector<const std::string*> order;
  for (const auto& e : environment)
    if (e.starts_with("ULTRASND=")) order.push_back(&e);
  for (const auto& e : environment)
    if (!e.starts_with("ULTRASND=")) order.push_back(&e);
  std::vector<uint8_t> block;
  for (const std::string* e : order) {
    if (e->find('\0') != std::string::npos || e->empty()) continue;  // cannot be stored
    if (block.size() + e->size() + 1 + 1 > kEnvironmentLimit) continue;
    block.insert(block.end(), e->begin(), e->end());
    block.push_back(0);
  }
  block.push_back(0);
  if (block.size() < 2) block.push_back(0);
  const auto envParagraphs = static_cast<uint16_t>((block.size() + 15) / 16);

  const uint16_t envMcb = kArenaStart;
  const auto envSeg = static_cast<uint16_t>(envMcb + 1);
  const auto progMcb = static_cast<uint16_t>(envSeg + envParagraphs);
  psp_ = static_cast<uint16_t>(progMcb + 1);
  const auto freeMcb = static_cast<uint16_t>(psp_ + kProgramParagraphs);
  WriteMcb(memory_, envMcb, kMcbMiddle, psp_, envParagraphs);
  WriteMcb(memory_, progMcb, kMcbMiddle, psp_, kProgramParagraphs);
  WriteMcb(memory_, freeMcb, kMcbLast, 0, static_cast<uint16_t>(kArenaEnd - freeMcb - 1));

  memory_.Fill(static_cast<uint32_t>(envSeg) << 4, envParagraphs * 16u, 0);
  memory_.Write(static_cast<uint32_t>(envSeg) << 4, block);

  // The program segment prefix: INT 20h, the top of memory, the environment, an empty tail.
  const RecordView psp(&memory_, static_cast<uint32_t>(psp_) << 4);
  memory_.Fill(psp.base(), 0x100, 0);
  psp.SetU8(0x00, 0xCD);
  psp.SetU8(0x01, 0x20);
  psp.SetU16(0x02, kArenaEnd);
  psp.SetU16(0x2C, envSeg);
  psp.SetU16(0x32, kHandleLimit);
  psp.SetU8(0x80, 0);
  psp.SetU8(0x81, 0x0D);
}

Dos::~Dos() {
  for (auto& h : impl_->handles)
    if (h.fd >= 0) ::close(h.fd);
}

uint16_t Dos::EnvironmentSegment() const {
  return memory_.Read16((static_cast<uint32_t>(psp_) << 4) + 0x2C);
}

std::optional<std::filesystem::path> Dos::MapPath(std::string_view dosPath) const {
  if (medium_) return std::nullopt;
  Resolved r = Resolve(root_, dosPath);
  if (r.error != 0) return std::nullopt;
  return r.path;
}

Dos::Result Dos::Open(std::string_view dosPath, uint8_t accessMode) {
  openProblem_.clear();
  if (accessMode > 2) return Fail(dos_error::kInvalidAccessCode, "not a valid access mode");
  if (medium_) return OpenOnMedium(dosPath, accessMode);
  const Resolved r = Resolve(root_, dosPath);
  if (r.error == dos_error::kPathNotFound) return Fail(r.error, "a folder on its path is missing");
  if (r.error != 0) return Fail(r.error, "there is no such file");
  struct stat st {};
  if (::stat(r.path.c_str(), &st) != 0)
    return Fail(dos_error::kFileNotFound, "there is no such file");
  if (S_ISDIR(st.st_mode)) return Fail(dos_error::kAccessDenied, "it is a folder");
  if (!S_ISREG(st.st_mode)) return Fail(dos_error::kAccessDenied, "it is not a regular file");
  // A file without write permission is a read-only file: it opens for reading only, whoever
  // runs the program.
  if (accessMode != 0 && (st.st_mode & S_IWUSR) == 0)
    return Fail(dos_error::kAccessDenied, "it is read-only");

  const std::optional<uint16_t> slot = impl_->FreeSlot();
  if (!slot) return Fail(dos_error::kTooManyOpenFiles, "too many files are open");

  const int flags = (accessMode == 0 ? O_RDONLY : accessMode == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
  const int fd = ::open(r.path.c_str(), flags);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
        return Fail(dos_error::kFileNotFound, "there is no such file");
      case EMFILE:
      case ENFILE:
        return Fail(dos_error::kTooManyOpenFiles, "too many files are open");
      case EACCES:
      case EPERM:
        return Fail(dos_error::kAccessDenied, "there is no permission to read it");
      default:
        return Fail(dos_error::kAccessDenied, "it cannot be opened");
    }
  }
  impl_->handles[*slot] = {fd, nullptr, 0, accessMode};
  return {0, *slot};
}

Dos::Result Dos::Fail(uint16_t error, std::string_view why) {
  openProblem_ = why;
  return {error, 0};
}

Dos::Result Dos::OpenOnMedium(std::string_view dosPath, uint8_t accessMode) {
  const ResolvedEntry r = Resolve(*medium_, dosPath);
  if (r.error == dos_error::kPathNotFound) return Fail(r.error, "a folder on its path is missing");
  if (r.error != 0) return Fail(r.error, "there is no such file");
  if (r.entry == nullptr || r.entry->file == nullptr)
    return Fail(dos_error::kAccessDenied, "it is a folder");
  const std::optional<uint16_t> slot = impl_->FreeSlot();
  if (!slot) return Fail(dos_error::kTooManyOpenFiles, "too many files are open");
  std::string why;
  auto bytes = r.entry->file->Contents(&why);
  if (bytes == nullptr)
    return Fail(dos_error::kInvalidData, why.empty() ? r.entry->name + ": cannot be read" : why);
  impl_->handles[*slot] = {-1, std::move(bytes), 0, accessMode};
  return {0, *slot};
}

namespace {
bool IsDevice(uint16_t handle) {
  return handle < kFirstFileHandle;
}
}  // namespace

Dos::Result Dos::ReadBytes(uint16_t handle, std::span<uint8_t> destination) {
  if (IsDevice(handle)) return {0, 0};  // the standard devices give no input here
  Impl::Handle* const found = impl_->Find(handle);
  if (found == nullptr) return {dos_error::kInvalidHandle, 0};
  Impl::Handle& h = *found;
  if (h.mode == 1) return {dos_error::kAccessDenied, 0};
  ++tally_.reads;
  size_t got = 0;
  if (h.bytes) {
    const size_t left = h.position < h.bytes->size() ? h.bytes->size() - h.position : 0;
    got = std::min(left, destination.size());
    std::copy_n(h.bytes->begin() + h.position, got, destination.begin());
    h.position += static_cast<uint32_t>(got);
  }
  while (h.fd >= 0 && got < destination.size()) {
    const ssize_t n = ::read(h.fd, destination.data() + got, destination.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {dos_error::kReadFault, 0};
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  tally_.bytesRead += got;
  return {0, static_cast<uint32_t>(got)};
}

Dos::Result Dos::Read(uint16_t handle, FarPtr destination, uint16_t count) {
  std::vector<uint8_t> buffer(count);
  const Result r = ReadBytes(handle, buffer);
  if (r.ok()) memory_.Write(destination.Linear(), std::span<const uint8_t>(buffer.data(), r.value));
  return r;
}

Dos::Result Dos::Write(uint16_t handle, FarPtr source, uint16_t count) {
  if (IsDevice(handle)) return {0, count};
  const Impl::Handle* const found = impl_->Find(handle);
  if (found == nullptr) return {dos_error::kInvalidHandle, 0};
  const Impl::Handle& h = *found;
  if (h.mode == 0) return {dos_error::kAccessDenied, 0};
  if (h.bytes) return {dos_error::kWriteProtect, 0};
  std::vector<uint8_t> buffer(count);
  memory_.Read(source.Linear(), buffer);
  size_t put = 0;
  while (put < count) {
    const ssize_t n = ::write(h.fd, buffer.data() + put, count - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk writes fewer bytes, as on DOS
    put += static_cast<size_t>(n);
  }
  return {0, static_cast<uint32_t>(put)};
}

Dos::Result Dos::Seek(uint16_t handle, int32_t offset, uint8_t origin) {
  if (IsDevice(handle)) return {0, 0};
  Impl::Handle* const h = impl_->Find(handle);
  if (h == nullptr) return {dos_error::kInvalidHandle, 0};
  if (origin > 2) return {dos_error::kInvalidFunction, 0};
  ++tally_.seeks;
  int64_t base = 0;
  if (h->bytes) {
    if (origin == 1) base = h->position;
    if (origin == 2) base = static_cast<int64_t>(h->bytes->size());
  } else {
    if (origin == 1) base = ::lseek(h->fd, 0, SEEK_CUR);
    if (origin == 2) base = ::lseek(h->fd, 0, SEEK_END);
  }
  if (base < 0) return {dos_error::kSeekError, 0};
  // From the start the offset is an unsigned 32-bit position.
  const int64_t target =
      origin == 0 ? static_cast<int64_t>(static_cast<uint32_t>(offset)) : base + offset;
  if (target < 0 || target > 0xFFFFFFFFLL) return {dos_error::kSeekError, 0};
  if (h->bytes) {
    h->position = static_cast<uint32_t>(target);
  } else if (::lseek(h->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    return {dos_error::kSeekError, 0};
  }
  return {0, static_cast<uint32_t>(target)};
}

uint16_t Dos::Close(uint16_t handle) {
  if (IsDevice(handle)) return 0;
  Impl::Handle* const h = impl_->Find(handle);
  if (h == nullptr) return dos_error::kInvalidHandle;
  if (h->fd >= 0) ::close(h->fd);
  *h = {};
  return 0;
}

Dos::AllocResult Dos::Allocate(uint16_t paragraphs) {
  std::optional<uint16_t> found;
  uint16_t largest = 0;
  const bool intact = impl_->Walk(memory_, [&](uint16_t seg) {
    if (!IsFree(memory_, seg)) return true;
    JoinFollowing(memory_, seg);
    const uint16_t size = Mcb(memory_, seg).U16(kMcbSize);
    if (size >= paragraphs) {
      found = seg;
      return false;
    }
    largest = std::max(largest, size);
    return true;
  });
  if (!intact) return {dos_error::kArenaTrashed, 0, 0};
  if (!found) return {dos_error::kInsufficientMemory, 0, largest};
  Split(memory_, *found, paragraphs);
  Mcb(memory_, *found).SetU16(kMcbOwner, psp_);
  return {0, static_cast<uint16_t>(*found + 1), 0};
}

uint16_t Dos::Free(uint16_t segment) {
  std::optional<uint16_t> previousFree;
  bool freed = false;
  const bool intact = impl_->Walk(memory_, [&](uint16_t seg) {
    if (static_cast<uint16_t>(seg + 1) == segment) {
      if (IsFree(memory_, seg)) return false;
      Mcb(memory_, seg).SetU16(kMcbOwner, 0);
      JoinFollowing(memory_, seg);
      if (previousFree) JoinFollowing(memory_, *previousFree);
      freed = true;
      return false;
    }
    previousFree = IsFree(memory_, seg) ? std::optional<uint16_t>(seg) : std::nullopt;
    return true;
  });
  if (!intact) return dos_error::kArenaTrashed;
  return freed ? 0 : dos_error::kInvalidBlock;
}

Dos::AllocResult Dos::Resize(uint16_t segment, uint16_t paragraphs) {
  std::optional<uint16_t> block;
  const bool intact = impl_->Walk(memory_, [&](uint16_t seg) {
    if (static_cast<uint16_t>(seg + 1) != segment) return true;
    if (!IsFree(memory_, seg)) block = seg;
    return false;
  });
  if (!intact) return {dos_error::kArenaTrashed, 0, 0};
  if (!block) return {dos_error::kInvalidBlock, 0, 0};
  RecordView mcb = Mcb(memory_, *block);
  const uint16_t size = mcb.U16(kMcbSize);
  if (paragraphs > size) {
    uint32_t available = size;
    const bool hasFreeNext =
        mcb.U8(kMcbSignature) == kMcbMiddle && IsFree(memory_, NextMcb(memory_, *block));
    if (hasFreeNext) {
      JoinFollowing(memory_, NextMcb(memory_, *block));
      available += 1u + Mcb(memory_, NextMcb(memory_, *block)).U16(kMcbSize);
    }
    if (paragraphs > available)
      return {dos_error::kInsufficientMemory, 0, static_cast<uint16_t>(available)};
    const RecordView next = Mcb(memory_, NextMcb(memory_, *block));
    mcb.SetU8(kMcbSignature, next.U8(kMcbSignature));
    mcb.SetU16(kMcbSize, static_cast<uint16_t>(available));
  }
  Split(memory_, *block, paragraphs);
  return {0, segment, 0};
}

}  // namespace pc
