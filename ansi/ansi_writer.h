#pragma once
// The ANSI screen writer: interprets text with ANSI escape sequences and puts characters and
// attributes straight into colour text memory at a cursor of its own, recording the lowest
// row it has written. It never scrolls and never moves the console's cursor; the attribute
// it uses and changes is the console's current one (pc::Runtime::textAttr).
//
// Cells go to segment videoSegment at 16-bit offsets; rows past the 32 KB window at 0xB800
// land in the adapter's larger text plane behind it, so a text of 255 rows is kept whole and
// nothing is written outside memory that exists.
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/memory/memory.h"
#include "pc/runtime/runtime.h"

namespace ansi {

inline constexpr uint16_t kColourTextSegment = 0xB800;
inline constexpr size_t kMaxParameters = 255;

class AnsiWriter {
 public:
  AnsiWriter(pc::Memory& memory, pc::Runtime& runtime) : memory_(memory), runtime_(runtime) {}

  void AnsiInit();
  void AnsiGotoXY(uint8_t column, uint8_t row);
  void AnsiWriteChar(char c);
  void AnsiWriteString(std::string_view text);  // up to 255 characters

  // Shared with the information viewer, which reads and sets them directly.
  uint16_t cursorX = 1;  // 1-based
  uint16_t cursorY = 1;  // 1-based, from the start of text memory
  uint16_t maxLine = 0;  // highest cursorY after a character step

  uint16_t videoSegment = 0;
  uint8_t parseState = 0;  // 0 text, 1 after ESC, 2 inside ESC [
  uint8_t savedColumn = 1, savedRow = 1;
  std::string parameters;

 private:
  void CharacterStep(uint8_t c);
  void Control(char final);
  void SelectGraphicRendition();
  uint16_t TakeNumber();
  void PutCell(uint16_t x, uint16_t y, uint8_t c);

  pc::Memory& memory_;
  pc::Runtime& runtime_;
};

}  // namespace ansi
