#pragma once
// A picture as a PNG file: 8-bit RGB, no interlace, one zlib stream of filter-0 lines.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

// `pixels` are 0x00RRGGBB, `width` a line, top line first.
std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, uint32_t width,
                               uint32_t height);
bool WritePng(const std::string& path, const std::vector<uint32_t>& pixels, uint32_t width,
              uint32_t height);

}  // namespace host
