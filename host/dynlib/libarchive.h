#pragma once
// The part of libarchive that reads the archives not read by the program itself (LHA, RAR, 7z,
// tar, CAB, ISO 9660 images, and ZIP members in methods such as BZIP2 and LZMA), opened the
// first time one is met.
#include <archive.h>
#include <archive_entry.h>

#include <string>

#include "host/dynlib/shared_library.h"

namespace host {

inline constexpr LibraryName kLibarchiveLibrary = {"libarchive", "libarchive.so.13"};

// clang-format off
#define MUSICDISK_LIBARCHIVE_FUNCTIONS(X)                                                         \
  X(read_new) X(read_free) X(read_open_memory) X(read_next_header) X(read_data) X(error_string)   \
  X(format_name) X(read_support_format_7zip) X(read_support_format_cab)                           \
  X(read_support_format_iso9660) X(read_support_format_lha) X(read_support_format_rar)            \
  X(read_support_format_rar5) X(read_support_format_tar) X(read_support_format_zip)               \
  X(read_support_filter_bzip2) X(read_support_filter_gzip) X(read_support_filter_xz)              \
  X(read_support_filter_lzma) X(read_support_filter_compress) X(entry_pathname) X(entry_size)     \
  X(entry_size_is_set) X(entry_filetype) X(entry_is_encrypted)
// clang-format on

// archive_name is called as libarchive.name.
struct LibarchiveFunctions {
#define MUSICDISK_LIBARCHIVE_SLOT(f) decltype(&::archive_##f) f = nullptr;
  MUSICDISK_LIBARCHIVE_FUNCTIONS(MUSICDISK_LIBARCHIVE_SLOT)
#undef MUSICDISK_LIBARCHIVE_SLOT
};

// libarchive, opened once for the whole process; null, with what is missing in *error, when it
// cannot be. A later call gives the same answer.
const LibarchiveFunctions* Libarchive(std::string* error);

}  // namespace host
