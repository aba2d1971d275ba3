#pragma once
// Which disk musicdisk plays: the folder holding CONFIG.KTZ at or below the PATH given (a host
// folder, an archive, or a folder inside one), or the current folder when none is given.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/dos/memory_disk.h"

namespace host {

struct DiskChoice {
  // The disk: a host folder, or a folder of an archive read from memory. When no CONFIG.KTZ was
  // found, the place looked in (the main line's fatal report follows).
  std::string hostFolder;
  std::shared_ptr<pc::MemoryFolder> medium;
  std::string name;  // as the user would name it: "DISKS.ZIP/DISK1"
  bool found = false;
  bool searchedBelow = false;  // the place and what lies below it were looked through
  // Lines for stderr before anything else: members left out, several disks listed, why the
  // PATH cannot be used. With an exit code, the program stops with it after them; `usage`: the
  // command line named nothing usable.
  std::vector<std::string> lines;
  std::optional<int> exitCode;
  bool usage = false;
};

inline constexpr int kArchiveUnreadableExitCode = 13;  // DOS's "invalid data"

// `path` as given with -C or alone; none: the current folder, as the main line has it.
DiskChoice ChooseDisk(const std::optional<std::string>& path);

// For the report on a folder without CONFIG.KTZ: the folders and archives in it that hold a
// disk ("DISK1/", "DISK2.ZIP"), looked at one level deep.
std::vector<std::string> DisksBeside(const std::string& folder);

// "found CONFIG.KTZ in DISK1/ and DISK2.ZIP: name one with -C", or nothing when none is there.
std::optional<std::string> DisksBesideHint(const std::string& folder);

}  // namespace host
