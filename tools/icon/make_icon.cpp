// Draws the program's icon from its own screen: the built-in font's two notes (code page 437
// 0x0D and 0x0E) in the information text's yellow on the screen's blue, framed as its title
// box is, each font pixel a square block.
//   make_icon SIZE FILE.png
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "host/screen/font.h"
#include "host/video/png_file.h"

namespace {

// The adapter's default colours.
constexpr uint32_t kBlue = 0x0000AA, kBrightBlue = 0x5555FF, kYellow = 0xFFFF55;

}  // namespace

int main(int argc, char** argv) {
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024 || size % 16 != 0) {
    std::cerr << "usage: make_icon SIZE FILE.png (SIZE a multiple of 16)\n";
    return 64;
  }
  const host::Font font = host::BuiltinFont();
  const int unit = size / 16;
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, kBlue);
  const auto fill = [&](int x, int y, int w, int h, uint32_t colour) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) pixels[static_cast<size_t>(j) * size + i] = colour;
  };
  // A double frame, as round the title: two lines of half a unit, a line apart.
  const int line = std::max(1, unit / 2);
  for (const int inset : {0, 2 * line}) {
    fill(inset, inset, size - 2 * inset, line, kBrightBlue);
    fill(inset, size - inset - line, size - 2 * inset, line, kBrightBlue);
    fill(inset, inset, line, size - 2 * inset, kBrightBlue);
    fill(size - inset - line, inset, line, size - 2 * inset, kBrightBlue);
  }
  // The notes' ink, found in the font, is centred inside the frame at the largest whole
  // scale that fits.
  const auto ink = [&](int x, int y) {
    const auto character = static_cast<uint8_t>(0x0D + x / 8);
    return (font.Line(character, y) & (0x80 >> (x % 8))) != 0;
  };
  int x0 = 16, x1 = -1, y0 = 16, y1 = -1;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (ink(x, y)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  const int inside = size - 8 * line;
  const int scale = std::max(1, inside / std::max(x1 - x0 + 1, y1 - y0 + 1));
  const int left = (size - (x1 - x0 + 1) * scale) / 2, top = (size - (y1 - y0 + 1) * scale) / 2;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (ink(x, y)) fill(left + (x - x0) * scale, top + (y - y0) * scale, scale, scale, kYellow);
  if (!host::WritePng(argv[2], pixels, size, size)) {
    std::cerr << "make_icon: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
