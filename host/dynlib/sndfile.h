#pragma once
// The part of libsndfile that writes FLAC files, opened when the first one is written.
#include <sndfile.h>

#include <string>

#include "host/dynlib/shared_library.h"

namespace host {

inline constexpr LibraryName kSndfileLibrary = {"libsndfile", "libsndfile.so.1"};

#define MUSICDISK_SNDFILE_FUNCTIONS(X) X(open) X(writef_short) X(close) X(strerror)

// sf_name is called as sndfile.name.
struct SndfileFunctions {
#define MUSICDISK_SNDFILE_SLOT(f) decltype(&::sf_##f) f = nullptr;
  MUSICDISK_SNDFILE_FUNCTIONS(MUSICDISK_SNDFILE_SLOT)
#undef MUSICDISK_SNDFILE_SLOT
};

// libsndfile, opened once for the whole process; null, with what is missing in *error, when it
// cannot be. A later call gives the same answer.
const SndfileFunctions* Sndfile(std::string* error);

}  // namespace host
