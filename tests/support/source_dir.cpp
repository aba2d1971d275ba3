#include "tests/support/source_dir.h"

#include <cstdlib>

namespace test {

std::filesystem::path SourceDir() {
  const char* set = std::getenv("MUSICDISK_SOURCE_DIR");
  return set != nullptr && *set != '\0' ? std::filesystem::path(set)
                                        : std::filesystem::path(MUSICDISK_SOURCE_DIR);
}

std::filesystem::path CorpusDir() {
  const char* corpus = std::getenv("CORPUS");
  if (corpus != nullptr && *corpus != '\0') return corpus;
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::filesystem::path(home) / ".cache/module-corpus"
                         : std::filesystem::path();
}

std::filesystem::path ArchivesDir() {
  const char* set = std::getenv("MUSICDISK_ARCHIVES");
  if (set != nullptr && *set != '\0') return set;
  return SourceDir().parent_path() / "shared/archives";
}

std::string CorpusMissing(const std::filesystem::path& looked) {
  return "needs the module corpus, none at " + looked.string() +
         ": set $CORPUS to its folder, or fetch it with ../shared/corpus/fetch.sh";
}

}  // namespace test
