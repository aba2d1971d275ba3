#pragma once
// Code page 437, the PC's character set, to Unicode: what each of the 256 character cells
// shows (0x01..0x1F and 0x7F are the PC's symbols; 0x00 is a blank cell).
#include <array>
#include <string>
#include <string_view>

namespace host {

// What each of the 256 character cells shows.
extern const std::array<char32_t, 256> kCp437;

void AppendUtf8(std::string& out, char32_t c);
// Each byte as its character, in UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace host
