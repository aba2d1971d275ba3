#pragma once
// Libraries that only some runs need (live sound, a window, FLAC files) are opened when that
// work begins, not at every start: a library costs memory the moment it is mapped, with all
// the libraries it pulls in, and a render or a description needs none of them.
#include <span>
#include <string>

namespace host {

// A library as people know it and as the dynamic loader finds it.
struct LibraryName {
  const char* name;    // "SDL2"
  const char* soname;  // "libSDL2-2.0.so.0"
};

// Opens the library, which stays open to the end, and puts the address of symbols[i] in
// functions[i]. False, with "SDL2 (libSDL2-2.0.so.0): " and the loader's reason in *error,
// when the library or one of the functions is not there; nothing is filled then.
bool LoadFunctions(const LibraryName& library, std::span<const char* const> symbols,
                   std::span<void*> functions, std::string* error);

}  // namespace host
