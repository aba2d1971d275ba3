#include "host/screen/frame_render.h"

namespace host {

std::array<uint32_t, 16> TextColours(const pc::Frame& frame) {
  std::array<uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) colours[i] = DacToRgb(frame.dac[pc::kTextPaletteRegisters[i]]);
  return colours;
}

CellColours ColoursOf(const pc::Frame& frame, uint8_t attribute) {
  const auto fg = static_cast<uint8_t>(attribute & 0x0F);
  const auto bg = static_cast<uint8_t>((attribute >> 4) & (frame.blinkEnabled ? 0x07 : 0x0F));
  const bool hidden = frame.blinkEnabled && (attribute & 0x80) != 0 && !frame.blinkVisible;
  return {hidden ? bg : fg, bg};
}

bool Blinks(const pc::Frame& frame) {
  if (!frame.blinkEnabled) return false;
  for (const uint16_t cell : frame.cells)
    if ((cell & 0x8000) != 0) return true;
  return false;
}

bool SameLook(const pc::Frame& a, const pc::Frame& b) {
  return a.startAddress == b.startAddress && a.presetRowScan == b.presetRowScan &&
         a.blinkEnabled == b.blinkEnabled && a.cells == b.cells && a.dac == b.dac &&
         (a.blinkVisible == b.blinkVisible || !Blinks(a));
}

void RenderFrame(const pc::Frame& frame, const Font& font, bool narrow, uint32_t* pixels,
                 size_t pitch) {
  const std::array<uint32_t, 16> colours = TextColours(frame);
  const int cellWidth = narrow ? 8 : 9;
  for (int y = 0; y < kScreenLines; ++y) {
    const int line = y + frame.presetRowScan;
    const int row = line / pc::kCellLines;
    const int scan = line % pc::kCellLines;
    uint32_t* out = pixels + static_cast<size_t>(y) * pitch;
    for (int col = 0; col < pc::kTextColumns; ++col) {
      const uint16_t cell = frame.cells[static_cast<size_t>(row * pc::kTextColumns + col)];
      const auto ch = static_cast<uint8_t>(cell & 0xFF);
      const CellColours c = ColoursOf(frame, static_cast<uint8_t>(cell >> 8));
      const uint32_t fg = colours[c.foreground], bg = colours[c.background];
      const uint8_t bits = font.Line(ch, scan);
      for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? fg : bg;
      if (!narrow) out[8] = (ch >= 0xC0 && ch <= 0xDF && (bits & 1)) ? fg : bg;
      out += cellWidth;
    }
  }
}

}  // namespace host
