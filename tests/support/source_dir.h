#pragma once
// Where tests find files they do not build themselves: the project's own (the demo disk) and the
// optional corpus of real modules. A test binary finds them without ctest's help.
#include <filesystem>
#include <string>

namespace test {

// $MUSICDISK_SOURCE_DIR when set, else the source folder the tests were built from.
std::filesystem::path SourceDir();

// $CORPUS when set, else ~/.cache/module-corpus.
std::filesystem::path CorpusDir();

// $MUSICDISK_ARCHIVES when set, else ../shared/archives beside the source folder: archives made
// by the real PKZIP, ARJ and LHA of the DOS years, with every member's size and CRC-32.
std::filesystem::path ArchivesDir();

// Why a test that needs the corpus skips: where it looked, and how to get one there.
std::string CorpusMissing(const std::filesystem::path& looked);

}  // namespace test
