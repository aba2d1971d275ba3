#pragma once
// Archives of other formats written at test time: 7z, tar (plain or gzip) and ISO 9660 images by
// libarchive's writer, ARJ by Debian's arj.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct ArchiveFile {
  std::string name;  // with '/' between folders
  std::vector<uint8_t> data;
};

enum class WrittenFormat { k7z, kTar, kTarGzip, kIso };

std::vector<uint8_t> WriteArchive(WrittenFormat format, const std::vector<ArchiveFile>& files);

// An ARJ archive of the files by `arj a -m<method>` (0 stores); nothing when arj is missing.
std::optional<std::vector<uint8_t>> MakeArj(const std::vector<ArchiveFile>& files, int method);

}  // namespace test
