#include "host/dynlib/sdl.h"

#include <iterator>

namespace host {

bool LoadSdl(const LibraryName& library, SdlFunctions* sdl, std::string* error) {
  static constexpr const char* kSymbols[] = {
#define MUSICDISK_SDL_NAME(f) "SDL_" #f,
      MUSICDISK_SDL_FUNCTIONS(MUSICDISK_SDL_NAME)
#undef MUSICDISK_SDL_NAME
  };
  void* found[std::size(kSymbols)] = {};
  if (!LoadFunctions(library, kSymbols, found, error)) return false;
  size_t i = 0;
#define MUSICDISK_SDL_SET(f) sdl->f = reinterpret_cast<decltype(sdl->f)>(found[i++]);
  MUSICDISK_SDL_FUNCTIONS(MUSICDISK_SDL_SET)
#undef MUSICDISK_SDL_SET
  return true;
}

const SdlFunctions* Sdl(std::string* error) {
  struct Loaded {
    SdlFunctions sdl;
    bool ok = false;
    std::string error;
  };
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = LoadSdl(kSdlLibrary, &l.sdl, &l.error);
    return l;
  }();
  if (!loaded.ok) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.sdl;
}

}  // namespace host
