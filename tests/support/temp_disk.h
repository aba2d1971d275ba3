#pragma once
// A fresh host folder for a test's DOS disk, removed when the test ends.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class TempDisk {
 public:
  TempDisk();
  ~TempDisk();
  TempDisk(const TempDisk&) = delete;
  TempDisk& operator=(const TempDisk&) = delete;

  const std::filesystem::path& root() const { return root_; }
  // Writes a file (folders on the way are made); `relative` uses '/' separators.
  std::filesystem::path Write(std::string_view relative, std::string_view bytes);
  std::filesystem::path Write(std::string_view relative, const std::vector<uint8_t>& bytes);
  std::filesystem::path MakeFolder(std::string_view relative);
  std::string Read(std::string_view relative) const;

 private:
  std::filesystem::path root_;
};

}  // namespace test
