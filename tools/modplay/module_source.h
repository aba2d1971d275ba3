#pragma once
// Where modplay finds a module: a host file, or a member of an archive named as if the archive
// were a folder (SONGS.ZIP/TUNE.MOD, nested archives too).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/archive/archive_tree.h"
#include "pc/dos/memory_disk.h"

namespace modplay {

struct ModuleSource {
  std::filesystem::path hostFolder;          // the module is a file of this host folder, or
  std::shared_ptr<pc::MemoryFolder> medium;  // of this folder of an archive
  std::string dosName;                       // its name there
  std::shared_ptr<host::archive::MemberFile> member;  // the member, when it is one
  std::vector<std::string> notes;                     // for stderr: members left out
  std::string error;                                  // why there is no module to load

  // The file's first n bytes (fewer when it is shorter or cannot be read).
  std::vector<uint8_t> Start(size_t n) const;
};

ModuleSource FindModule(const std::string& file);

}  // namespace modplay
