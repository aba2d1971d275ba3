#include "host/dynlib/ffmpeg.h"

namespace host {

namespace {

// Opens one library; `fill` takes the addresses of its functions, in order.
template <size_t N, typename Fill>
bool LoadLibrary(const LibraryName& library, const char* const (&symbols)[N], Fill fill,
                 std::string* error) {
  void* found[N] = {};
  if (!LoadFunctions(library, symbols, found, error)) return false;
  fill(found);
  return true;
}

}  // namespace

bool LoadFfmpeg(const FfmpegLibraries& libraries, FfmpegFunctions* functions, std::string* error) {
  FfmpegFunctions f;
#define MUSICDISK_FFMPEG_NAME(name) #name,
#define MUSICDISK_FFMPEG_SET(name) f.name = reinterpret_cast<decltype(f.name)>(found[i++]);
#define MUSICDISK_FFMPEG_LOAD(library, FUNCTIONS)                                 \
  [&] {                                                                           \
    static constexpr const char* kSymbols[] = {FUNCTIONS(MUSICDISK_FFMPEG_NAME)}; \
    return LoadLibrary(                                                           \
        library, kSymbols,                                                        \
        [&](void* const* found) {                                                 \
          size_t i = 0;                                                           \
          FUNCTIONS(MUSICDISK_FFMPEG_SET)                                         \
        },                                                                        \
        error);                                                                   \
  }()
  const bool ok = MUSICDISK_FFMPEG_LOAD(libraries.avutil, MUSICDISK_AVUTIL_FUNCTIONS) &&
                  MUSICDISK_FFMPEG_LOAD(libraries.avcodec, MUSICDISK_AVCODEC_FUNCTIONS) &&
                  MUSICDISK_FFMPEG_LOAD(libraries.avformat, MUSICDISK_AVFORMAT_FUNCTIONS) &&
                  MUSICDISK_FFMPEG_LOAD(libraries.swscale, MUSICDISK_SWSCALE_FUNCTIONS) &&
                  MUSICDISK_FFMPEG_LOAD(libraries.swresample, MUSICDISK_SWRESAMPLE_FUNCTIONS);
#undef MUSICDISK_FFMPEG_LOAD
#undef MUSICDISK_FFMPEG_SET
#undef MUSICDISK_FFMPEG_NAME
  if (ok) *functions = f;
  return ok;
}

const FfmpegFunctions* Ffmpeg(std::string* error) {
  struct Loaded {
    FfmpegFunctions ffmpeg;
    bool ok = false;
    std::string error;
  };
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = LoadFfmpeg({}, &l.ffmpeg, &l.error);
    return l;
  }();
  if (!loaded.ok) {
    *error = loaded.error;
    return nullptr;
  }
  return &loaded.ffmpeg;
}

}  // namespace host
