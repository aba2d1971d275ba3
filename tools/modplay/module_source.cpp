#include "tools/modplay/module_source.h"

#include <algorithm>

#include "host/archive/disk_finder.h"
#include "player/load/loader_registry.h"

namespace modplay {

namespace {

namespace archive = host::archive;

// Whether the member's first bytes hold the signature of a format the player reads.
bool IsModule(archive::MemberFile& member) {
  player::load::HeaderBuffer header{};
  const auto start = member.Start(header.size());
  std::copy(start.begin(), start.end(), header.begin());
  const bool complete = start.size() == header.size();
  for (const auto& loader : player::load::RegisteredLoaders())
    if (loader.probe(header, complete).probe != player::load::Probe::kNoMatch) return true;
  return false;
}

struct Found {
  std::shared_ptr<pc::MemoryFolder> folder;
  std::string name;  // in the folder
  std::string path;  // from the place searched
};

// The modules of a folder and the folders in it, in the archive's order.
void Modules(const std::shared_ptr<pc::MemoryFolder>& folder, const std::string& path,
             std::vector<Found>& found) {
  for (const auto& e : folder->entries) {
    if (e.folder) {
      Modules(e.folder, path + e.name + "/", found);
      continue;
    }
    auto member = std::dynamic_pointer_cast<archive::MemberFile>(e.file);
    if (member && IsModule(*member)) found.push_back({folder, e.name, path + e.name});
  }
}

}  // namespace

ModuleSource FindModule(const std::string& file) {
  ModuleSource s;
  archive::Resolved r = archive::ResolvePath(file);
  s.notes = r.notes;
  if (r.member) {
    s.medium = r.memberFolder;
    s.dosName = r.memberName;
    return s;
  }
  if (r.place && r.place->inArchive()) {
    std::vector<Found> found;
    Modules(r.place->folder, "", found);
    if (found.empty()) {
      s.error = file + " holds no module";
      return s;
    }
    s.medium = found[0].folder;
    s.dosName = found[0].name;
    if (found.size() > 1) {
      constexpr size_t kNamed = 8;  // the others named; a long list is counted
      std::string others;
      for (size_t i = 1; i < found.size() && i <= kNamed; ++i)
        others += (i > 1 ? ", " : "") + found[i].path;
      if (found.size() > kNamed + 1)
        others += " and " + std::to_string(found.size() - kNamed - 1) + " more";
      s.notes.push_back(file + " holds " + std::to_string(found.size()) + " modules; playing " +
                        found[0].path + " (the others: " + others + ")");
    }
    return s;
  }
  // An archive that cannot be read, or a member that is not in its archive.
  if (!r.error.empty() && (!r.missing || r.inArchive)) {
    s.error = r.error.starts_with(file + ": ") ? r.error.substr(file.size() + 2) : r.error;
    return s;
  }
  // A host file (or nothing): the player opens it, or says it cannot.
  const std::filesystem::path whole = std::filesystem::absolute(file);
  s.hostFolder = whole.parent_path();
  s.dosName = whole.filename().string();
  return s;
}

}  // namespace modplay
