#include "host/archive/disk_finder.h"

#include <algorithm>
#include <deque>

namespace host::archive {

namespace {

namespace fs = std::filesystem;

// An entry of a place: a host folder or file, or an entry of a folder in memory.
struct Item {
  std::string name;
  bool folder = false;
  fs::path host;
  std::shared_ptr<pc::MemoryFolder> memoryFolder;
  std::shared_ptr<MemberFile> member;
};

std::vector<Item> Items(const Place& place) {
  std::vector<Item> items;
  if (place.inArchive()) {
    for (const auto& e : place.folder->entries) {
      Item item{e.name, e.folder != nullptr, {}, e.folder, nullptr};
      if (!item.folder) {
        item.member = std::dynamic_pointer_cast<MemberFile>(e.file);
        if (!item.member) continue;
      }
      items.push_back(std::move(item));
    }
    return items;
  }
  std::error_code ec;
  for (fs::directory_iterator it(place.host, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    const bool folder = it->is_directory(kind);
    if (!folder && !it->is_regular_file(kind)) continue;
    items.push_back({it->path().filename().string(), folder, it->path(), nullptr, nullptr});
  }
  std::sort(items.begin(), items.end(),
            [](const Item& a, const Item& b) { return a.name < b.name; });
  return items;
}

std::string Join(const std::string& path, const std::string& name) {
  if (path.empty()) return name;
  return path.back() == '/' ? path + name : path + "/" + name;
}

// A place for the root of the archive in `blob`, named `name`; nothing when the bytes are no
// archive, an error when they are one that cannot be read.
struct ArchivePlace {
  std::optional<Place> place;
  std::string error;
  bool unreadable = false;  // the host file could not be read at all
};

ArchivePlace OpenAsPlace(Blob blob, std::shared_ptr<Budget> budget, const std::string& name,
                         Tools tools, std::vector<std::string>& notes) {
  Opened o = OpenArchive(std::move(blob), std::move(budget), tools);
  if (!o.archive) return {std::nullopt, o.error.empty() ? "" : name + ": " + o.error};
  Tree tree = TreeOf(std::shared_ptr<Archive>(std::move(o.archive)), name);
  notes.insert(notes.end(), tree.refused.begin(), tree.refused.end());
  return {Place{name, {}, tree.root}, ""};
}

ArchivePlace HostArchive(const fs::path& file, const std::string& name, Tools tools,
                         std::vector<std::string>& notes) {
  std::string error;
  Blob blob = MapFile(file.string(), &error);
  if (!error.empty()) return {std::nullopt, name + ": " + error, true};
  if (!LooksLikeArchive(blob.bytes, true)) return {};
  return OpenAsPlace(std::move(blob), std::make_shared<Budget>(), name, tools, notes);
}

ArchivePlace MemberArchive(MemberFile& member, const std::string& name, Tools tools,
                           std::vector<std::string>& notes) {
  if (!member.LooksLikeArchive()) return {};
  std::string why;
  auto bytes = member.Contents(&why);
  if (!bytes) return {std::nullopt, why};
  return OpenAsPlace(Blob::Of(std::move(bytes)), member.budget(), name, tools, notes);
}

// The names in one name of a path inside an archive, where '\\' separates too.
std::vector<std::string> InnerNames(const std::string& s) {
  std::vector<std::string> names;
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('\\', i);
    if (j == std::string::npos) j = s.size();
    if (j > i && s.compare(i, j - i, ".") != 0) names.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return names;
}

}  // namespace

bool HoldsConfig(const Place& place) {
  if (place.inArchive()) {
    const pc::MemoryFolder::Entry* e = pc::FindEntry(*place.folder, kConfigName);
    return e != nullptr && e->file != nullptr;
  }
  std::error_code ec;
  for (fs::directory_iterator it(place.host, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (pc::SameDosName(it->path().filename().string(), kConfigName) && it->is_regular_file(kind))
      return true;
  }
  return false;
}

Resolved ResolvePath(const std::string& path, Tools tools) {
  Resolved r;
  std::vector<std::string> names;
  for (const auto& part : fs::path(path)) names.push_back(part.string());
  // The longest start of the path that the host has; inside an archive '\\' separates too, so
  // a name the host does not have is tried as the names between its backslashes.
  fs::path host;
  size_t n = 0;
  for (; n < names.size(); ++n) {
    std::error_code ec;
    if (fs::exists(host / names[n], ec)) {
      host /= names[n];
      continue;
    }
    const std::vector<std::string> pieces = InnerNames(names[n]);
    if (pieces.size() < 2 || !fs::exists(host / pieces[0], ec)) break;
    names.erase(names.begin() + static_cast<ptrdiff_t>(n));
    names.insert(names.begin() + static_cast<ptrdiff_t>(n), pieces.begin(), pieces.end());
    --n;
  }
  std::error_code ec;
  const bool whole = n == names.size();
  if (host.empty() || (fs::is_directory(host, ec) && !whole)) {
    r.missing = true;
    r.error = "no folder or archive " + path;
    return r;
  }
  const std::string hostName = host.string();
  if (fs::is_directory(host, ec)) {
    r.place = Place{path, host, nullptr};
    return r;
  }
  if (!fs::is_regular_file(host, ec)) {
    r.error = hostName + " is not a folder, an archive or a file";
    return r;
  }
  ArchivePlace a = HostArchive(host, hostName, tools, r.notes);
  if (!a.place) {
    if (!a.error.empty()) {
      r.error = a.error;
    } else if (whole) {
      r.hostFile = host;
    } else {
      r.missing = true;
      r.error = hostName + " is neither a folder nor an archive";
    }
    return r;
  }

  // Inside the archive, names match as DOS matches them.
  r.inArchive = true;
  std::vector<std::string> inner;
  for (; n < names.size(); ++n)
    for (std::string& piece : InnerNames(names[n])) inner.push_back(std::move(piece));
  Place place = *a.place;
  for (size_t i = 0; i < inner.size(); ++i) {
    const pc::MemoryFolder::Entry* e = pc::FindEntry(*place.folder, inner[i]);
    if (e == nullptr) {
      r.missing = true;
      r.error = "no " + inner[i] + " in " + place.path;
      return r;
    }
    const std::string name = Join(place.path, e->name);
    if (e->folder) {
      place = Place{name, {}, e->folder};
      continue;
    }
    auto member = std::dynamic_pointer_cast<MemberFile>(e->file);
    ArchivePlace nested = MemberArchive(*member, name, tools, r.notes);
    if (nested.place) {
      place = *nested.place;
      continue;
    }
    if (!nested.error.empty()) {
      r.error = nested.error;
    } else if (i + 1 == inner.size()) {
      r.member = member;
      r.memberFolder = place.folder;
      r.memberName = e->name;
    } else {
      r.missing = true;
      r.error = name + " is neither a folder nor an archive";
    }
    return r;
  }
  r.place = place;
  return r;
}

Search FindDisks(const Place& start, Tools tools, SearchLimits limits) {
  Search s;
  std::deque<std::pair<Place, int>> waiting{{start, 0}};
  while (!waiting.empty()) {
    auto [place, level] = std::move(waiting.front());
    waiting.pop_front();
    if (HoldsConfig(place)) {
      s.disks.push_back(place);
      continue;
    }
    if (level == limits.levels) {
      s.bounded = s.bounded || !Items(place).empty();
      continue;
    }
    for (Item& item : Items(place)) {
      if (s.entries == limits.entries) {
        s.bounded = true;
        return s;
      }
      ++s.entries;
      const std::string name = Join(place.path, item.name);
      if (item.folder) {
        waiting.push_back({Place{name, item.host, item.memoryFolder}, level + 1});
        continue;
      }
      ArchivePlace a = item.member ? MemberArchive(*item.member, name, tools, s.notes)
                                   : HostArchive(item.host, name, tools, s.notes);
      // A file that cannot be read is no archive to the search; one that cannot be read as the
      // archive it looks like is worth a note.
      if (!a.error.empty() && !a.unreadable) s.notes.push_back(a.error);
      if (a.place) waiting.push_back({*a.place, level + 1});
    }
  }
  return s;
}

}  // namespace host::archive
