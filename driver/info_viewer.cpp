/*
 * Draws a text file through the ANSI writer and scrolls it by programming the CRTC. RunInfoViewer
 * takes the text's height from writer.maxLine; a text over 25 rows gets a pass down and back up,
 * then a loop of one ScrollToLine, at most one key and one StepScroll per frame. ScrollState
 * carries position and speed from the intro into that loop.
 */
#include "driver/info_viewer.h"

#include <string>

#include "driver/vga_ports.h"
#include "pc/runtime/runtime.h"

namespace driver {

namespace {

constexpr int kScreenRows = 25;
constexpr int kRowLines = 16;

constexpr uint8_t kEscape = 27;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kSpace = 32;
constexpr uint8_t kHome = 0x47;
constexpr uint8_t kEnd = 0x4F;
constexpr uint8_t kUp = 0x48;
constexpr uint8_t kPageUp = 0x49;
constexpr uint8_t kDown = 0x50;
constexpr uint8_t kPageDown = 0x51;

void WriteCrtc(pc::Bus& ports, uint8_t index, uint8_t value) {
  // One word write sets both registers: the index in the low byte, its value in the high byte.
  ports.Out16(kCrtcIndex, static_cast<uint16_t>(index | (value << 8)));
}

int8_t Add8(int8_t v, int n) {
  return static_cast<int8_t>(static_cast<uint8_t>(v + n));
}

}  // namespace

void ScrollToLine(pc::Bus& ports, uint16_t y) {
  const auto start = static_cast<uint16_t>((y / kRowLines) * 80);
  WriteCrtc(ports, kStartAddressHigh, static_cast<uint8_t>(start >> 8));
  WriteCrtc(ports, kStartAddressLow, static_cast<uint8_t>(start & 0xFF));
  while ((ports.In8(kInputStatus1) & kVerticalRetrace) == 0) {
  }
  WriteCrtc(ports, kPresetRowScan, static_cast<uint8_t>(y % kRowLines));
  // Without this wait the next call could pass its first loop on the same retrace, and two steps
  // would fall in one frame.
  while ((ports.In8(kInputStatus1) & kVerticalRetrace) != 0) {
  }
}

// Pieces end at a space, at "m" (the end of a rendition) and before a line end, so each
// fits a 255-character string; the writer keeps its parse state from piece to piece.
void DrawInfoText(pc::Runtime& runtime, ansi::AnsiWriter& writer, std::string_view fileName) {
  pc::Runtime::TextFile f;
  // No name, no text: the viewer shows what is on screen and waits for Escape.
  if (!fileName.empty()) runtime.Reset(f, fileName);
  runtime.TextColor(7);
  runtime.TextBackground(0);
  writer.maxLine = 0;
  writer.AnsiGotoXY(1, 1);
  std::string token;
  token.reserve(kTokenLength);
  while (!runtime.Eof(f) && writer.maxLine < kLoadLimitRows) {
    token.clear();
    for (;;) {
      // Reading comes before the line end test, so an empty line's CR goes to the writer as a
      // character.
      const char c = runtime.ReadChar(f);
      if (c != '\f' && token.size() < kTokenLength) token.push_back(c);
      if (runtime.Eoln(f)) break;
      if (c == ' ' || c == 'm') break;
    }
    writer.AnsiWriteString(token);
    // ReadLn consumes the line end unseen by the writer, so the cursor is moved here.
    if (runtime.Eoln(f) && !runtime.Eof(f)) {
      runtime.ReadLn(f);
      ++writer.cursorY;
      writer.cursorX = 1;
    }
  }
  runtime.Close(f);
}

void StepScroll(ScrollState& s, uint8_t extendedKey, uint16_t L) {
  const int32_t bottom = (static_cast<int32_t>(L) - kScreenRows) * kRowLines;
  // currentKey lasts until another key is read, so Enter or Space holds the text still on every
  // frame.
  if (s.currentKey == kEnter || s.currentKey == kSpace) s.v = 0;
  if (extendedKey == kHome) {
    s.v = 0;
    s.pos = 0;
  }
  if (extendedKey == kEnd) {
    s.v = 0;
    s.pos = bottom;
  }
  if (extendedKey == kUp) s.v = Add8(s.v, -3);
  if (extendedKey == kPageUp) s.v = Add8(s.v, s.pos > 160 ? -16 : -6);
  if (extendedKey == kDown) s.v = Add8(s.v, 3);
  if (extendedKey == kPageDown)
    s.v = Add8(s.v, s.pos < (static_cast<int32_t>(L) - 30) * kRowLines ? 16 : 6);
  s.pos += s.v;
  // Friction acts after the move: at 100 with speed 8, the text reaches 108 and only then slows to
  // 7.
  if (++s.friction == 3) {
    s.friction = 0;
    if (s.v > 0) s.v = Add8(s.v, -1);
    if (s.v < 0) s.v = Add8(s.v, 1);
  }
  // The bounce reverses half the speed, rounded toward zero: with bottom 80, 75 + 11 stops at 80
  // with speed -5. A speed of 1 becomes 0, so the text comes to rest.
  if (s.pos > bottom) {
    s.pos = bottom;
    s.v = static_cast<int8_t>(-(s.v / 2));
  }
  if (s.pos < 0) {
    s.pos = 0;
    s.v = static_cast<int8_t>(-(s.v / 2));
  }
}

void RunInfoViewer(pc::Facade m, ansi::AnsiWriter& writer, std::string_view fileName) {
  pc::Runtime& rt = m.runtime;
  DrawInfoText(rt, writer, fileName);
  const uint16_t L = writer.maxLine;

  ScrollState s;
  if (L > kScreenRows) {
    const int top = L - kScreenRows;
    bool interrupted = false;
    for (int i = 0; i <= top; ++i) {
      if (rt.KeyPressed()) {
        s.pos = i * kRowLines;
        interrupted = true;
        break;
      }
      ScrollToLine(m.ports, static_cast<uint16_t>(i * kRowLines));
    }
    if (!interrupted) {
      for (int i = top; i >= 0; --i) {
        if (!rt.KeyPressed()) ScrollToLine(m.ports, static_cast<uint16_t>(i * kRowLines));
        // The key is only detected here and stays in the buffer to be read after the intro.
        if (rt.KeyPressed()) {
          s.pos = i * kRowLines;
          break;
        }
      }
    }
  }
  // Only the first character: an extended key leaves its scan code waiting.
  s.currentKey = rt.KeyPressed() ? rt.ReadKey() : 0;

  if (L <= kScreenRows) {
    // A key waiting earlier has already been taken, so an Escape pressed during drawing does not
    // end the wait.
    while (rt.ReadKey() != kEscape) {
    }
  } else {
    while (s.currentKey != kEscape) {
      ScrollToLine(m.ports, static_cast<uint16_t>(s.pos));
      uint8_t extended = 0;
      if (rt.KeyPressed()) {
        s.currentKey = rt.ReadKey();
        if (s.currentKey == 0) extended = rt.ReadKey();
      }
      StepScroll(s, extended, L);
    }
  }
  if (rt.KeyPressed()) rt.ReadKey();
  // Puts the display back at the top of text memory, with row scan 0.
  ScrollToLine(m.ports, 0);
}

}  // namespace driver
