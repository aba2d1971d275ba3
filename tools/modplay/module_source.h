#pragma once
// Where modplay finds its module: a host file, a member of an archive named as if the archive
// were a folder (SONGS.ZIP/TUNE.MOD, nested archives too), or the first module of an archive
// named alone (SONGS.ZIP), the others named in a note.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos/memory_disk.h"

namespace modplay {

struct ModuleSource {
  std::filesystem::path hostFolder;          // the module is a file of this host folder, or
  std::shared_ptr<pc::MemoryFolder> medium;  // of this folder of an archive
  std::string dosName;                       // its name there
  std::vector<std::string> notes;            // for stderr: the other modules, members left out
  std::string error;                         // why there is no module to load
};

ModuleSource FindModule(const std::string& file);

}  // namespace modplay
