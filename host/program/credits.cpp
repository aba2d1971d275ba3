#include "host/program/credits.h"

#include <array>
#include <cstdint>

#include "host/screen/cp437.h"

namespace host {

namespace {

// The VGA's default palette, in attribute colour order.
constexpr std::array<uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::string Rgb(uint32_t c) {
  return std::to_string(c >> 16) + ";" + std::to_string((c >> 8) & 0xFF) + ";" +
         std::to_string(c & 0xFF);
}

// Foreground bits 0-3, background bits 4-6, blink bit 7.
std::string Sgr(uint8_t attr) {
  std::string s =
      "\x1b[0;38;2;" + Rgb(kPalette[attr & 0x0F]) + ";48;2;" + Rgb(kPalette[(attr >> 4) & 0x07]);
  if (attr & 0x80) s += ";5";
  return s + "m";
}

}  // namespace

std::string CreditsText(const std::vector<pc::ConsoleLine>& lines, bool colour) {
  // The line the cursor rests on after the last line end holds nothing to show.
  size_t count = lines.size();
  if (count > 0 && lines[count - 1].text.empty()) --count;
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    const pc::ConsoleLine& line = lines[i];
    int current = -1;
    for (size_t k = 0; k < line.text.size(); ++k) {
      if (colour) {
        const uint8_t attr = k < line.attributes.size() ? line.attributes[k] : 0x07;
        if (attr != current) {
          out += Sgr(attr);
          current = attr;
        }
      }
      AppendUtf8(out, kCp437[static_cast<uint8_t>(line.text[k])]);
    }
    if (colour && current >= 0) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace host
