#include "ansi/ansi_writer.h"

#include <algorithm>

namespace ansi {

namespace {

constexpr char kEsc = 0x1B;
constexpr int kColumns = 80;
constexpr int kRows = 25;

// ANSI colour order (black red green yellow blue magenta cyan white) to the PC's.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint16_t AtLeastOne(uint16_t n) {
  return n == 0 ? 1 : n;
}

}  // namespace

void AnsiWriter::AnsiInit() {
  videoSegment = kColourTextSegment;
}

void AnsiWriter::AnsiGotoXY(uint8_t column, uint8_t row) {
  cursorX = column;
  cursorY = row;
}

void AnsiWriter::AnsiWriteString(std::string_view text) {
  for (const char c : text) AnsiWriteChar(c);
}

// The cell's offset is computed in 16 bits; offsets past the 32 KB window land in the
// adapter's own part of the text plane.
void AnsiWriter::PutCell(uint16_t x, uint16_t y, uint8_t c) {
  const auto offset = static_cast<uint16_t>((y - 1) * 160 + (x - 1) * 2);
  memory_.Write8(pc::FarPtr{videoSegment, offset}, c);
  memory_.Write8(pc::FarPtr{videoSegment, static_cast<uint16_t>(offset + 1)}, runtime_.textAttr);
}

void AnsiWriter::AnsiWriteChar(char ch) {
  const auto c = static_cast<uint8_t>(ch);
  switch (parseState) {
    case 0:
      if (ch == kEsc) {
        parseState = 1;
      } else if (ch == '\t') {
        cursorX = static_cast<uint16_t>((cursorX / 8 + 1) * 8);
        if (cursorX > kColumns) {
          cursorX = 1;
          ++cursorY;
        }
      } else {
        CharacterStep(c);
      }
      return;
    case 1:
      if (ch == '[') {
        parseState = 2;
        parameters.clear();
      } else {
        parseState = 0;  // the character after a lone ESC is swallowed
      }
      return;
    default:
      if ((ch >= '0' && ch <= '9') || ch == ';') {
        if (parameters.size() < kMaxParameters) parameters.push_back(ch);
        return;
      }
      if (ch == '?') return;
      Control(ch);
      parseState = 0;
      parameters.clear();
      return;
  }
}

void AnsiWriter::CharacterStep(uint8_t c) {
  switch (c) {
    case 0x07:
      runtime_.Sound(2000);
      runtime_.Delay(75);
      runtime_.NoSound();
      break;
    case 0x08:
      if (cursorX > 1) {
        --cursorX;
        PutCell(cursorX, cursorY, ' ');
      } else if (cursorY > 1) {
        cursorX = kColumns;
        --cursorY;
        PutCell(cursorX, cursorY, ' ');
      }
      break;
    case 0x0A:
      runtime_.TextBackground(0);
      ++cursorY;
      break;
    case 0x0B:
      cursorX = 1;
      cursorY = 1;
      break;
    case 0x0C:
      runtime_.TextBackground(0);
      cursorX = 1;
      cursorY = 1;
      break;
    case 0x0D:
      runtime_.TextBackground(0);
      cursorX = 1;
      break;
    default:
      PutCell(cursorX, cursorY, c);
      if (++cursorX == kColumns + 1) {
        cursorX = 1;
        ++cursorY;
      }
      break;
  }
  maxLine = std::max(maxLine, cursorY);
}

// Numbers come off the front of the parameters: up to the first ";" (which goes with it),
// or the whole rest. Only the low 16 bits count.
uint16_t AnsiWriter::TakeNumber() {
  const size_t end = std::min(parameters.find(';'), parameters.size());
  uint16_t n = 0;
  for (size_t i = 0; i < end; ++i) n = static_cast<uint16_t>(n * 10 + (parameters[i] - '0'));
  parameters.erase(0, end == parameters.size() ? end : end + 1);
  return n;
}

void AnsiWriter::Control(char final) {
  switch (final) {
    case 'H':
    case 'f': {
      const uint16_t r = std::min<uint16_t>(AtLeastOne(TakeNumber()), kRows);
      const uint16_t k = std::min<uint16_t>(AtLeastOne(TakeNumber()), kColumns);
      cursorX = k;
      cursorY = r;
      break;
    }
    case 'A':
      cursorY = static_cast<uint16_t>(std::max(1, cursorY - AtLeastOne(TakeNumber())));
      break;
    case 'B':
      cursorY = static_cast<uint16_t>(std::min(kRows, cursorY + AtLeastOne(TakeNumber())));
      break;
    case 'C':
      cursorX = static_cast<uint16_t>(std::min(kColumns, cursorX + AtLeastOne(TakeNumber())));
      break;
    case 'D':
      cursorX = static_cast<uint16_t>(std::max(1, cursorX - AtLeastOne(TakeNumber())));
      break;
    case 'J':
      for (uint16_t y = 1; y <= kRows; ++y)
        for (uint16_t x = 1; x <= kColumns; ++x) PutCell(x, y, ' ');
      cursorX = 1;
      cursorY = 1;
      break;
    case 'K':
      for (uint16_t x = cursorX; x <= kColumns; ++x) PutCell(x, cursorY, ' ');
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    case 's':
      savedColumn = static_cast<uint8_t>(cursorX);
      savedRow = static_cast<uint8_t>(cursorY);
      break;
    case 'u':
      cursorX = savedColumn;
      cursorY = savedRow;
      break;
    default:
      break;  // unknown final: the sequence ends silently
  }
}

void AnsiWriter::SelectGraphicRendition() {
  uint8_t& attr = runtime_.textAttr;
  // An empty parameter string counts as "0": taking from it gives 0.
  do {
    const uint16_t n = TakeNumber();
    if (n == 0) {
      runtime_.LowVideo();
      runtime_.TextColor(7);
      runtime_.TextBackground(0);
    } else if (n == 1) {
      runtime_.HighVideo();
    } else if (n == 5) {
      attr = static_cast<uint8_t>(attr | 0x80);
    } else if (n == 7) {
      runtime_.LowVideo();
      attr = static_cast<uint8_t>((attr & 0x88) | ((attr & 0x07) << 4) | ((attr >> 4) & 0x07));
    } else if (n >= 30 && n <= 37) {
      // Only the colour bits change: intensity, background and blink stay.
      attr = static_cast<uint8_t>((attr & 0xF8) | kPcColour[n - 30]);
    } else if (n >= 40 && n <= 47) {
      runtime_.TextBackground(kPcColour[n - 40]);
    }
  } while (!parameters.empty());
}

}  // namespace ansi
