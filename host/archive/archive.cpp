#include "host/archive/archive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/archive/formats.h"

namespace host::archive {

namespace {

std::string Megabytes(uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MB";
}

}  // namespace

Blob MapFile(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = std::strerror(errno);
    return {};
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    ::close(fd);
    return {};
  }
  const auto size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    ::close(fd);
    return {std::span<const uint8_t>(), std::make_shared<int>(0)};
  }
  void* const at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int mapError = errno;
  ::close(fd);
  if (at == MAP_FAILED) {
    *error = std::strerror(mapError);
    return {};
  }
  std::shared_ptr<const void> owner(
      at, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
  return {std::span<const uint8_t>(static_cast<const uint8_t*>(at), size), std::move(owner)};
}

Extracted Archive::Extract(size_t index, uint64_t prefix) {
  if (index >= members_.size()) return {nullptr, "no such member"};
  const Member& m = members_[index];
  if (m.folder) return {nullptr, "a folder"};
  const bool whole = prefix >= m.size;
  if (whole && m.size > kMemberLimit)
    return {nullptr, "larger than " + Megabytes(kMemberLimit) + " (" + std::to_string(m.size) +
                         " bytes), which is refused"};
  const uint64_t size = whole ? m.size : prefix;
  if (!budget_->Take(size))
    return {nullptr, "the archive expands beyond " + Megabytes(kExpansionLimit) +
                         " in all, which is refused"};
  auto out = std::make_shared<Bytes>();
  if (std::string error = Decode(index, size, whole, *out); !error.empty()) return {nullptr, error};
  if (out->size() != size)
    return {nullptr,
            "it decodes to " + std::to_string(out->size()) + " bytes, not " + std::to_string(size)};
  return {std::move(out), ""};
}

namespace {

bool StartsAsZip(std::span<const uint8_t> b) {
  return Le32(b, 0) == 0x04034b50 || (b.size() == 22 && Le32(b, 0) == 0x06054b50);
}

}  // namespace

bool LooksLikeArchive(std::span<const uint8_t> bytes, bool whole) {
  if (StartsAsZip(bytes) || LooksLikeLibarchiveFormat(bytes)) return true;
  if (!whole) return Le16(bytes, 0) == 0xEA60 && Le16(bytes, 2) != 0;  // an ARJ header
  return FindArjStart(bytes).has_value() || FindZipEnd(bytes).has_value();
}

// Signatures at the start first; then the ZIP found by its end and the ARJ found after a
// program (self-extracting archives).
Opened OpenArchive(Blob data, std::shared_ptr<Budget> budget, Tools tools) {
  const auto b = data.bytes;
  if (StartsAsZip(b)) {
    const auto end = FindZipEnd(b);
    if (!end) return {nullptr, "a ZIP without its central directory (the archive is cut short)"};
    return OpenZip(std::move(data), *end, budget, tools);
  }
  if (const auto start = FindArjStart(b); start && *start == 0)
    return OpenArj(std::move(data), 0, budget, tools);
  if (LooksLikeLibarchiveFormat(b)) return OpenWithLibarchive(std::move(data), budget, tools);
  if (const auto end = FindZipEnd(b)) return OpenZip(std::move(data), *end, budget, tools);
  if (const auto start = FindArjStart(b)) return OpenArj(std::move(data), *start, budget, tools);
  return {};
}

std::vector<std::string> MemberPath(std::string_view name) {
  std::vector<std::string> path;
  if (name.empty() || name[0] == '/' || name[0] == '\\') return {};
  if (name.size() >= 2 && name[1] == ':') return {};  // a drive letter
  size_t i = 0;
  while (i < name.size()) {
    size_t j = i;
    while (j < name.size() && name[j] != '/' && name[j] != '\\') ++j;
    const std::string_view part = name.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return {};
    for (const char c : part)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    path.emplace_back(part);
  }
  return path;
}

}  // namespace host::archive
