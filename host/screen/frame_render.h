#pragma once
// The latched VGA frame as pixels: what the monitor shows of 80 x 25 text mode. 720 x 400
// with 9-dot character cells (the line-drawing characters 0xC0-0xDF repeat their 8th column
// in the 9th, the others leave it in the background colour), or 640 x 400 with 8-dot cells.
#include <array>
#include <cstddef>
#include <cstdint>

#include "host/screen/font.h"
#include "pc/vga/vga.h"

namespace host {

inline constexpr int kScreenLines = 400;
constexpr int ScreenWidth(bool narrow) {
  return narrow ? 640 : 720;
}

// A 6-bit DAC entry as 0x00RRGGBB.
constexpr uint32_t DacToRgb(const pc::DacEntry& e) {
  const auto c = [](uint8_t v) { return static_cast<uint32_t>((v & 0x3F) * 255 + 31) / 63; };
  return (c(e.red) << 16) | (c(e.green) << 8) | c(e.blue);
}

// The 16 text colours of a frame, through the attribute controller and the DAC.
std::array<uint32_t, 16> TextColours(const pc::Frame& frame);

// Foreground and background colour index of an attribute in this frame (blink applied).
struct CellColours {
  uint8_t foreground, background;
};
CellColours ColoursOf(const pc::Frame& frame, uint8_t attribute);

// Whether the blink phase shows in the frame: some cell's attribute has its blink bit.
bool Blinks(const pc::Frame& frame);
// Whether two frames look the same (their numbers aside): what a screen need not draw again.
bool SameLook(const pc::Frame& a, const pc::Frame& b);

// Draws the frame into `pixels` (0x00RRGGBB, `pitch` pixels a line, 400 lines).
void RenderFrame(const pc::Frame& frame, const Font& font, bool narrow, uint32_t* pixels,
                 size_t pitch);

}  // namespace host
