#include "tools/modplay/playlist.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "host/archive/disk_finder.h"
#include "player/load/loader_registry.h"
#include "tools/modplay/other_formats.h"

namespace modplay {

namespace {

namespace archive = host::archive;
namespace fs = std::filesystem;

// Archives inside archives are followed this deep.
constexpr int kArchiveDepth = 4;

void AddPlace(const archive::Place& place, int depth, Playlist& list);

// An archive's modules, or nothing when the file is no archive; one that cannot be read is a
// note.
bool AddArchive(const std::string& path, int depth, Playlist& list) {
  archive::Resolved r = archive::ResolvePath(path);
  list.notes.insert(list.notes.end(), r.notes.begin(), r.notes.end());
  if (r.place) {
    AddPlace(*r.place, depth + 1, list);
    return true;
  }
  if (!r.error.empty()) list.notes.push_back(r.error + "; left out");
  return !r.error.empty();
}

// The modules in a folder of an archive, in the archive's order, and in the archives in it.
void AddArchiveFolder(const std::shared_ptr<pc::MemoryFolder>& folder, const std::string& path,
                      int depth, Playlist& list) {
  for (const auto& e : folder->entries) {
    const std::string name = path + "/" + e.name;
    if (e.folder) {
      AddArchiveFolder(e.folder, name, depth, list);
      continue;
    }
    auto member = std::dynamic_pointer_cast<archive::MemberFile>(e.file);
    if (!member) continue;
    if (LooksLikeModule(member->Start(player::load::kHeaderBufferSize))) {
      list.songs.push_back(name);
    } else if (depth < kArchiveDepth && member->LooksLikeArchive()) {
      AddArchive(name, depth, list);
    }
  }
}

std::vector<uint8_t> FileStart(const fs::path& file) {
  std::vector<uint8_t> bytes(player::load::kHeaderBufferSize);
  std::ifstream in(file, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// The modules of a host folder and of the folders and archives in it, each folder's entries
// in name order. Links to folders are not followed, so no walk goes round in a circle.
void AddHostFolder(const fs::path& folder, Playlist& list) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec) list.notes.push_back(folder.string() + ": " + ec.message() + "; left out");
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& e : entries) {
    if (e.is_directory(ec) && !e.is_symlink(ec)) {
      AddHostFolder(e.path(), list);
    } else if (e.is_regular_file(ec)) {
      if (LooksLikeModule(FileStart(e.path()))) {
        list.songs.push_back(e.path().string());
      } else {
        AddArchive(e.path().string(), 0, list);
      }
    }
  }
}

void AddPlace(const archive::Place& place, int depth, Playlist& list) {
  if (place.inArchive()) {
    AddArchiveFolder(place.folder, place.path, depth, list);
  } else {
    AddHostFolder(place.host, list);
  }
}

}  // namespace

bool LooksLikeModule(std::span<const uint8_t> start) {
  player::load::HeaderBuffer header{};
  const size_t n = std::min(start.size(), header.size());
  std::copy_n(start.begin(), n, header.begin());
  for (const auto& loader : player::load::RegisteredLoaders())
    if (loader.probe(header, static_cast<uint32_t>(n)).probe != player::load::Probe::kNoMatch)
      return true;
  return OtherFormat(start).has_value();
}

Playlist MakePlaylist(std::span<const std::string> arguments) {
  Playlist list;
  for (const std::string& argument : arguments) {
    archive::Resolved r = archive::ResolvePath(argument);
    if (!r.place) {
      // A file, or what names nothing: the load says what it is.
      list.songs.push_back(argument);
      continue;
    }
    list.notes.insert(list.notes.end(), r.notes.begin(), r.notes.end());
    const size_t before = list.songs.size();
    AddPlace(*r.place, 0, list);
    if (list.songs.size() == before) list.songs.push_back(argument);
  }
  return list;
}

std::vector<size_t> PlayOrder(size_t count, bool shuffle, uint64_t seed) {
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  if (!shuffle) return order;
  // Fisher and Yates, with the generator's numbers taken modulo the range: the same seed
  // gives the same order on every machine, which std::shuffle does not promise.
  std::mt19937_64 random(seed);
  for (size_t i = count; i > 1; --i) std::swap(order[i - 1], order[random() % i]);
  return order;
}

}  // namespace modplay
