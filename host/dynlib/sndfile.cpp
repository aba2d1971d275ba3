#include "host/dynlib/sndfile.h"

#include <iterator>

namespace host {

const SndfileFunctions* Sndfile(std::string* error) {
  struct Loaded {
    SndfileFunctions sndfile;
    bool ok = false;
    std::string error;
  };
  static const Loaded loaded = [] {
    static constexpr const char* kSymbols[] = {
#define MUSICDISK_SNDFILE_NAME(f) "sf_" #f,
        MUSICDISK_SNDFILE_FUNCTIONS(MUSICDISK_SNDFILE_NAME)
#undef MUSICDISK_SNDFILE_NAME
    };
    Loaded l;
    void* found[std::size(kSymbols)] = {};
    l.ok = LoadFunctions(kSndfileLibrary, kSymbols, found, &l.error);
    if (l.ok) {
      size_t i = 0;
#define MUSICDISK_SNDFILE_SET(f) l.sndfile.f = reinterpret_cast<decltype(l.sndfile.f)>(found[i++]);
      MUSICDISK_SNDFILE_FUNCTIONS(MUSICDISK_SNDFILE_SET)
#undef MUSICDISK_SNDFILE_SET
    }
    return l;
  }();
  if (!loaded.ok) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.sndfile;
}

}  // namespace host
