#include "tools/modplay/module_source.h"

#include <fstream>

#include "host/archive/disk_finder.h"

namespace modplay {

namespace archive = host::archive;

ModuleSource FindModule(const std::string& file) {
  ModuleSource s;
  archive::Resolved r = archive::ResolvePath(file);
  s.notes = r.notes;
  if (r.member) {
    s.medium = r.memberFolder;
    s.dosName = r.memberName;
    s.member = r.member;
    return s;
  }
  if (r.place) {
    // The playlist takes a folder or an archive apart into its modules; one that comes here
    // has none.
    s.error = "it holds no module";  // the line names it already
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

std::vector<uint8_t> ModuleSource::Start(size_t n) const {
  if (member) {
    const auto start = member->Start(n);
    return {start.begin(), start.end()};
  }
  std::vector<uint8_t> bytes(n);
  std::ifstream in(hostFolder / dosName, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

}  // namespace modplay
