#pragma once
// An archive's members as a tree of folders, the medium the emulated DOS reads a disk from:
// each member's bytes are decoded when the DOS first opens it, and kept.
#include <memory>
#include <string>
#include <vector>

#include "host/archive/archive.h"
#include "pc/dos/memory_disk.h"

namespace host::archive {

// A member of an archive, as a file of the tree.
class MemberFile : public pc::MemoryFile {
 public:
  MemberFile(std::shared_ptr<Archive> archive, size_t index, std::string archiveName)
      : archive_(std::move(archive)), index_(index), archiveName_(std::move(archiveName)) {}

  // The whole member, or null with "NAME in ARCHIVE: why" in *why.
  std::shared_ptr<const std::vector<uint8_t>> Contents(std::string* why) override;
  // Its first bytes, enough to tell what it is (an empty span when they cannot be had).
  std::span<const uint8_t> Start(size_t n);
  // Whether its first bytes look like those of an archive.
  bool LooksLikeArchive();

  const Member& member() const { return archive_->members()[index_]; }
  const std::shared_ptr<Budget>& budget() const { return archive_->budget(); }
  // "DISK1/TUNE.MOD in DISKS.ZIP", for messages.
  std::string Describe() const;

 private:
  std::shared_ptr<Archive> archive_;
  size_t index_;
  std::string archiveName_;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::string error_;
  std::shared_ptr<const std::vector<uint8_t>> start_;
};

struct Tree {
  std::shared_ptr<pc::MemoryFolder> root;
  std::vector<std::string> refused;  // "NAME in ARCHIVE: ..., left out", one a member
};

// The archive's members in the archive's order, in folders as their names say; `name` is the
// archive as the user knows it ("DISKS.ZIP", "COLLECTION.ZIP/MUSDISK3.ZIP"). Members whose names
// climb out of the archive are left out; of two members of one name the first is kept.
Tree TreeOf(std::shared_ptr<Archive> archive, const std::string& name);

}  // namespace host::archive
