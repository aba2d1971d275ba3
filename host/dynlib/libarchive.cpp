#include "host/dynlib/libarchive.h"

#include <iterator>

namespace host {

const LibarchiveFunctions* Libarchive(std::string* error) {
  struct Loaded {
    LibarchiveFunctions libarchive;
    bool ok = false;
    std::string error;
  };
  static const Loaded loaded = [] {
    static constexpr const char* kSymbols[] = {
#define MUSICDISK_LIBARCHIVE_NAME(f) "archive_" #f,
        MUSICDISK_LIBARCHIVE_FUNCTIONS(MUSICDISK_LIBARCHIVE_NAME)
#undef MUSICDISK_LIBARCHIVE_NAME
    };
    Loaded l;
    void* found[std::size(kSymbols)] = {};
    l.ok = LoadFunctions(kLibarchiveLibrary, kSymbols, found, &l.error);
    if (l.ok) {
      size_t i = 0;
#define MUSICDISK_LIBARCHIVE_SET(f) \
  l.libarchive.f = reinterpret_cast<decltype(l.libarchive.f)>(found[i++]);
      MUSICDISK_LIBARCHIVE_FUNCTIONS(MUSICDISK_LIBARCHIVE_SET)
#undef MUSICDISK_LIBARCHIVE_SET
    }
    return l;
  }();
  if (!loaded.ok) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.libarchive;
}

}  // namespace host
