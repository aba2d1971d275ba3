#pragma once
// The part of SDL2 the window and the live sound use, opened the first time either starts.
#include <SDL.h>

#include <string>

#include "host/dynlib/shared_library.h"

namespace host {

inline constexpr LibraryName kSdlLibrary = {"SDL2", "libSDL2-2.0.so.0"};

// clang-format off
#define MUSICDISK_SDL_FUNCTIONS(X)                                                                \
  X(CloseAudioDevice) X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer)       \
  X(DestroyTexture) X(DestroyWindow) X(GetCurrentVideoDriver) X(GetError) X(GetRendererInfo)      \
  X(GetWindowSurface) X(GL_GetProcAddress) X(InitSubSystem) X(LockAudioDevice) X(OpenAudioDevice) \
  X(PauseAudioDevice) X(PollEvent) X(QuitSubSystem) X(RenderClear) X(RenderCopy) X(RenderPresent) \
  X(RenderSetIntegerScale) X(RenderSetLogicalSize) X(SetHint) X(SetWindowFullscreen)              \
  X(SetWindowMinimumSize) X(StartTextInput) X(UnlockAudioDevice) X(UpdateTexture)                 \
  X(UpdateWindowSurfaceRects) X(WaitEventTimeout)
// clang-format on

// SDL_Name is called as sdl.Name.
struct SdlFunctions {
#define MUSICDISK_SDL_SLOT(f) decltype(&::SDL_##f) f = nullptr;
  MUSICDISK_SDL_FUNCTIONS(MUSICDISK_SDL_SLOT)
#undef MUSICDISK_SDL_SLOT
};

// SDL2, opened once for the whole process; null, with what is missing in *error, when it cannot
// be. A later call gives the same answer.
const SdlFunctions* Sdl(std::string* error);
// The same from a library of that name (a test's seam): false and the message when it fails.
bool LoadSdl(const LibraryName& library, SdlFunctions* sdl, std::string* error);

}  // namespace host
