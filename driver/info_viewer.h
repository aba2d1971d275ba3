#pragma once
// The information viewer: draws the information text through the ANSI writer, runs the
// intro scroll for a text taller than the screen, then scrolls it pixel line by pixel line
// under the keys with velocity, friction and a bounce at both ends, until Escape.
#include <cstdint>
#include <string_view>

#include "ansi/ansi_writer.h"
#include "pc/machine/facade.h"

namespace driver {

inline constexpr uint16_t kLoadLimitRows = 255;
inline constexpr size_t kTokenLength = 255;

// Shows text memory from pixel line y on: the start address before the retrace, the preset
// row scan during it. Returns at the end of the retrace, so one call paces one frame.
void ScrollToLine(pc::Bus& ports, uint16_t y);

// Draws the text file into text memory; leaves its height in writer.maxLine.
void DrawInfoText(pc::Runtime& runtime, ansi::AnsiWriter& writer, std::string_view fileName);

// Scrolling state of one frame, kept apart so the key rules can be tested on their own.
struct ScrollState {
  int32_t pos = 0;       // pixel lines from the top of text memory
  int8_t v = 0;          // pixel lines per frame; wraps in 8 bits
  uint8_t friction = 0;  // frames 0, 1, 2
  uint8_t currentKey = 0;
};

// One frame of the interactive loop after the keys have been read: the key table, the
// motion, friction and both bounces. L is the text's height in rows.
void StepScroll(ScrollState& s, uint8_t extendedKey, uint16_t L);

void RunInfoViewer(pc::Facade m, ansi::AnsiWriter& writer, std::string_view fileName);

}  // namespace driver
