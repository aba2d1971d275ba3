#pragma once
// 7-Zip's `7zz`, run as a program for the members no library reads (ARJ's methods 1 to 4):
// without a shell, the archive handed over as an open file (so a member of another archive
// needs no file of its own), the member named after "--" so no name reads as an option, and
// wildcards off, so a name is only itself.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host::archive {

inline constexpr const char* kSevenZipProgram = "7zz";

// `7zz e -so -t<type> -spd -- ARCHIVE MEMBER`: the member's first `size` bytes (7zz is stopped
// when it has given them), or why not in *error (7zz missing, its own message, a short result).
bool ExtractWithSevenZip(std::span<const uint8_t> archive, const char* type,
                         const std::string& member, uint64_t size, std::vector<uint8_t>& out,
                         std::string* error);

}  // namespace host::archive
