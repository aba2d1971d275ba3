#include "tests/support/temp_disk.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace test {

TempDisk::TempDisk() {
  std::string pattern = (std::filesystem::temp_directory_path() / "musicdisk-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempDisk::~TempDisk() {
  std::error_code ec;
  // Read-only files made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempDisk::Write(std::string_view relative, std::string_view bytes) {
  const auto path = root_ / std::string(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

std::filesystem::path TempDisk::Write(std::string_view relative,
                                      const std::vector<uint8_t>& bytes) {
  return Write(relative,
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::filesystem::path TempDisk::MakeFolder(std::string_view relative) {
  const auto path = root_ / std::string(relative);
  std::filesystem::create_directories(path);
  return path;
}

std::string TempDisk::Read(std::string_view relative) const {
  std::ifstream in(root_ / std::string(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test
