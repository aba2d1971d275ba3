#include "host/dynlib/alsa.h"

#if MUSICDISK_HAVE_ALSA
#include <alsa/asoundlib.h>

#include <string>

#include "host/dynlib/shared_library.h"
#endif

namespace host {

#if MUSICDISK_HAVE_ALSA
namespace {
void Quiet(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void QuietAlsa() {
  static constexpr const char* kSymbols[] = {"snd_lib_error_set_handler"};
  void* found[1] = {};
  std::string absent;
  if (!LoadFunctions({"ALSA", "libasound.so.2"}, kSymbols, found, &absent)) return;
  reinterpret_cast<decltype(&snd_lib_error_set_handler)>(found[0])(&Quiet);
}
#else
void QuietAlsa() {}
#endif

}  // namespace host
