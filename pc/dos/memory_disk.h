#pragma once
// A read-only medium held in memory: a disk's folder that the host read from somewhere other
// than a host folder (an archive). DOS finds its names as it finds a host folder's, and reads
// its files from memory; a write fails as on a write-protected floppy.
//
// A file's bytes are asked for when it is first opened, so a medium costs nothing for the files
// a program never opens; the asking may fail (an archive member that does not decode), and the
// open then fails with "invalid data".
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class MemoryFile {
 public:
  virtual ~MemoryFile() = default;
  // The whole file, or null with the reason in words in *why ("TUNE.MOD in DISK.ZIP: ...").
  // Asked again at every open; an implementation keeps what it made.
  virtual std::shared_ptr<const std::vector<uint8_t>> Contents(std::string* why) = 0;
};

struct MemoryFolder {
  struct Entry {
    std::string name;                      // one name, spelt as the medium spells it
    std::shared_ptr<MemoryFolder> folder;  // a folder, or
    std::shared_ptr<MemoryFile> file;      // a file
  };
  std::vector<Entry> entries;
};

// Whether two names are one name to DOS: alike but for the case of the letters A to Z.
bool SameDosName(std::string_view a, std::string_view b);

// The entry of `folder` that one DOS name names, as DOS finds names on any disk: the exact
// spelling if there is one, else the first in name order that matches without regard to case.
// Null when none does.
const MemoryFolder::Entry* FindEntry(const MemoryFolder& folder, std::string_view name);

// A file whose bytes are at hand.
class HeldFile : public MemoryFile {
 public:
  explicit HeldFile(std::vector<uint8_t> bytes)
      : bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes))) {}
  std::shared_ptr<const std::vector<uint8_t>> Contents(std::string*) override { return bytes_; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

}  // namespace pc
