#pragma once
// Where a music disk is: a host folder, an archive, or a folder inside an archive, named as if
// archives were folders ("DISKS.ZIP/DISK1", "COLLECTION.ZIP/MUSDISK3.ZIP", to any depth). The
// disk is the folder that holds CONFIG.KTZ; below a path that holds none at its top, the disk is
// looked for, a few levels deep and over a bounded number of entries, nested archives included.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/archive/archive.h"
#include "host/archive/archive_tree.h"
#include "pc/dos/memory_disk.h"

namespace host::archive {

inline constexpr std::string_view kConfigName = "CONFIG.KTZ";

// A folder of the host, or of an archive.
struct Place {
  std::string path;                          // as the user would name it: "DISKS.ZIP/DISK1"
  std::filesystem::path host;                // a host folder, or
  std::shared_ptr<pc::MemoryFolder> folder;  // a folder inside an archive
  bool inArchive() const { return folder != nullptr; }
};

// What a path names: a place, a file (a host file, or a member that is no archive), or nothing.
struct Resolved {
  std::optional<Place> place;
  std::filesystem::path hostFile;                  // a host file that is no archive, or
  std::shared_ptr<MemberFile> member;              // a member that is none,
  std::shared_ptr<pc::MemoryFolder> memberFolder;  // ... in this folder of its archive,
  std::string memberName;                          // ... under this name
  std::string error;                               // why the path names nothing usable
  bool missing = false;            // ... because it names nothing at all (a usage error)
  bool inArchive = false;          // the path reached into an archive
  std::vector<std::string> notes;  // members left out of the archives on the way
};
Resolved ResolvePath(const std::string& path, Tools tools = {});

struct SearchLimits {
  int levels = 4;          // below the place searched
  size_t entries = 10000;  // looked at in all
};

struct Search {
  std::vector<Place> disks;        // in the order found, nearer ones first
  size_t entries = 0;              // looked at
  bool bounded = false;            // a limit ended the search before it was done
  std::vector<std::string> notes;  // archives that could not be read, members left out
};

// The disks at or below `place`: the place itself when it holds CONFIG.KTZ.
Search FindDisks(const Place& place, Tools tools = {}, SearchLimits limits = {});

// Whether a folder holds CONFIG.KTZ (by DOS name matching).
bool HoldsConfig(const Place& place);

}  // namespace host::archive
