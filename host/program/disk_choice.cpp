#include "host/program/disk_choice.h"

#include <algorithm>
#include <filesystem>

#include "host/archive/disk_finder.h"
#include "host/program/options.h"

namespace host {

namespace {

DiskChoice At(const archive::Place& place, bool found, bool searchedBelow) {
  DiskChoice c;
  c.hostFolder = place.host.string();
  c.medium = place.folder;
  c.name = place.path;
  c.found = found;
  c.searchedBelow = searchedBelow;
  return c;
}

std::string Said(const std::string& line) {
  return "musicdisk: " + line;
}

std::vector<std::string> Said(const std::vector<std::string>& lines) {
  std::vector<std::string> said;
  for (const std::string& line : lines) said.push_back(Said(line));
  return said;
}

}  // namespace

DiskChoice ChooseDisk(const std::optional<std::string>& path) {
  if (!path) {
    const archive::Place here{".", ".", nullptr};
    return At(here, archive::HoldsConfig(here), false);
  }
  archive::Resolved r = archive::ResolvePath(*path);
  DiskChoice c;
  if (!r.place) {
    // A path that names nothing or a plain file is a usage error; an archive that cannot be
    // read is a file that cannot be read.
    const bool unreadable = !r.missing && !r.error.empty();
    c.exitCode = unreadable ? kArchiveUnreadableExitCode : kUsageExitCode;
    c.usage = !unreadable;
    c.lines = Said(r.notes);
    c.lines.push_back(
        Said(!r.error.empty() ? r.error : *path + " is a file, not a folder or an archive"));
    return c;
  }
  const archive::Search s = archive::FindDisks(*r.place);
  if (s.disks.size() == 1) {
    c = At(s.disks[0], true, false);
  } else {
    c = At(*r.place, false, true);
  }
  c.lines = Said(r.notes);
  for (const std::string& note : s.notes) c.lines.push_back(Said(note));
  if (s.bounded)
    c.lines.push_back(Said("looked through " + std::to_string(s.entries) + " entries below " +
                           *path + ", no further"));
  if (s.disks.size() > 1) {
    c.lines.push_back(
        Said(*path + " holds " + std::to_string(s.disks.size()) + " disks; name one with -C:"));
    for (const archive::Place& p : s.disks) c.lines.push_back("  " + p.path);
    c.exitCode = kUsageExitCode;
  }
  return c;
}

std::vector<std::string> DisksBeside(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  std::vector<std::string> found;
  for (const std::string& name : names) {
    const archive::Resolved r = archive::ResolvePath((fs::path(folder) / name).string());
    if (!r.place) continue;
    // A folder that holds it; an archive that holds it at its top or in a folder there (an
    // archive of a disk's folder holds that folder).
    if (!r.place->inArchive()) {
      if (archive::HoldsConfig(*r.place)) found.push_back(name + "/");
    } else if (!archive::FindDisks(*r.place, {}, {1, 10000}).disks.empty()) {
      found.push_back(name);
    }
  }
  return found;
}

std::optional<std::string> DisksBesideHint(const std::string& folder) {
  const std::vector<std::string> disks = DisksBeside(folder);
  if (disks.empty()) return std::nullopt;
  std::string list;
  for (size_t i = 0; i < disks.size(); ++i) {
    if (i > 0) list += i + 1 == disks.size() ? " and " : ", ";
    list += disks[i];
  }
  return "found CONFIG.KTZ in " + list + ": name " + (disks.size() == 1 ? "it" : "one") +
         " with -C";
}

}  // namespace host
