#include "host/archive/archive_tree.h"

#include <algorithm>

namespace host::archive {

std::string MemberFile::Describe() const {
  return member().name + " in " + archiveName_;
}

std::shared_ptr<const std::vector<uint8_t>> MemberFile::Contents(std::string* why) {
  if (!bytes_ && error_.empty()) {
    Extracted e = archive_->Extract(index_);
    bytes_ = std::move(e.bytes);
    if (!bytes_) error_ = Describe() + ": " + e.error;
  }
  if (!bytes_) *why = error_;
  return bytes_;
}

std::span<const uint8_t> MemberFile::Start(size_t n) {
  if (bytes_) return std::span(*bytes_).first(std::min(n, bytes_->size()));
  if (!start_ || (start_->size() < n && start_->size() < member().size)) {
    Extracted e = archive_->Extract(index_, n);
    if (!e.bytes) return {};
    start_ = std::move(e.bytes);
  }
  return std::span(*start_).first(std::min(n, start_->size()));
}

bool MemberFile::LooksLikeArchive() {
  std::span<const uint8_t> start = Start(kSniffBytes);
  const bool blank = member().size >= kIsoBytes &&
                     std::all_of(start.begin(), start.end(), [](uint8_t b) { return b == 0; });
  if (blank) start = Start(kIsoBytes);
  return archive::LooksLikeArchive(start, start.size() == member().size);
}

namespace {

// The entry of `folder` spelt exactly `name`.
pc::MemoryFolder::Entry* Named(pc::MemoryFolder& folder, const std::string& name) {
  for (auto& e : folder.entries)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

Tree TreeOf(std::shared_ptr<Archive> archive, const std::string& name) {
  Tree tree;
  tree.root = std::make_shared<pc::MemoryFolder>();
  const auto& members = archive->members();
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    const std::vector<std::string> path = MemberPath(m.name);
    if (path.empty()) {
      // An empty name or "." names the archive itself; only a name that climbs out is news.
      if (m.name.find_first_not_of("./") != std::string::npos)
        tree.refused.push_back(m.name + " in " + name +
                               ": its name reaches outside the archive, left out");
      continue;
    }
    pc::MemoryFolder* folder = tree.root.get();
    bool placed = true;
    for (size_t p = 0; p + 1 < path.size() || (m.folder && p < path.size()); ++p) {
      pc::MemoryFolder::Entry* e = Named(*folder, path[p]);
      if (e == nullptr) {
        folder->entries.push_back({path[p], std::make_shared<pc::MemoryFolder>(), nullptr});
        e = &folder->entries.back();
      }
      if (!e->folder) {  // a file of that name came first
        placed = false;
        break;
      }
      folder = e->folder.get();
    }
    if (!placed || m.folder || Named(*folder, path.back()) != nullptr) continue;
    folder->entries.push_back(
        {path.back(), nullptr, std::make_shared<MemberFile>(archive, i, name)});
  }
  return tree;
}

}  // namespace host::archive
