#pragma once
// How the text screen becomes a picture of a given size. A 720 x 400 screen was shown at 4:3 by
// a monitor that stretched it: its pixels are taller than wide (20:27; 5:6 for the 640 x 400 of
// 8-dot cells). So a picture that is a whole multiple of the screen repeats each pixel and
// tells the player that shape; any other size has square pixels and holds the 4:3 screen
// centred, as large as fits, black around it. Such a screen is first repeated to the next whole
// multiple at or above its place (each pixel the same block) and then averaged down: every
// line of a glyph keeps its thickness, and an edge is soft over one pixel at most.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/screen/font.h"
#include "pc/vga/vga.h"

namespace host {

struct PictureSize {
  int width = 0, height = 0;
  bool operator==(const PictureSize&) const = default;
};

// A file name's ending in lower case (".mp4"), by which a render's kind is chosen.
std::string FileEnding(std::string_view path);

// "1440x1080": even numbers from 160x100 to 7680x4320; nullopt otherwise.
std::optional<PictureSize> ParsePictureSize(std::string_view text);

struct PictureShape {
  PictureSize size;   // of the whole picture
  int aspectNum = 1;  // each pixel's width : height
  int aspectDen = 1;
  int x = 0, y = 0;              // where the screen goes (even, so chroma lines up)
  PictureSize screen;            // its size there
  int repeatX = 1, repeatY = 1;  // how often each screen pixel is repeated first
  // Whether the repeated screen is averaged down to its place (else it is the place).
  bool averaged = false;
};

// The picture of `size`, or the screen's own pixels repeated `defaultRepeat` times each way.
PictureShape ShapeFor(bool narrow, std::optional<PictureSize> size, int defaultRepeat);

// Draws frames through the frame renderer, each pixel repeated as the shape says.
class Picture {
 public:
  Picture(const Font& font, bool narrow, const PictureShape& shape);
  const PictureShape& shape() const { return shape_; }
  // The screen of `frame`, repeated: repeatX * the screen's width by repeatY * 400 pixels,
  // 0x00RRGGBB.
  const std::vector<uint32_t>& Draw(const pc::Frame& frame);
  int width() const;  // of what Draw gives
  int height() const;

 private:
  Font font_;
  bool narrow_;
  PictureShape shape_;
  std::vector<uint32_t> screen_;    // the frame renderer's own pixels
  std::vector<uint32_t> repeated_;  // those repeated
};

}  // namespace host
