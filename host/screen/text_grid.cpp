#include "host/screen/text_grid.h"

#include <algorithm>

namespace host {

void TextGrid::Reset(int columns, int rows, uint8_t attribute) {
  columns_ = std::max(columns, 0);
  rows_ = std::max(rows, 0);
  cells_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_),
                static_cast<uint16_t>(' ' | attribute << 8));
}

int TextGrid::Put(int row, int column, std::string_view text, uint8_t attribute, int width) {
  if (row < 0 || row >= rows_) return column;
  for (const char c : text) {
    if (width-- <= 0 || column >= columns_) break;
    if (column >= 0)
      cells_[Index(row, column)] = static_cast<uint16_t>(static_cast<uint8_t>(c) | attribute << 8);
    ++column;
  }
  return column;
}

void TextGrid::Fill(int row, int column, int count, uint8_t character, uint8_t attribute) {
  if (row < 0 || row >= rows_) return;
  for (int i = 0; i < count && column < columns_; ++i, ++column)
    if (column >= 0) cells_[Index(row, column)] = static_cast<uint16_t>(character | attribute << 8);
}

std::string TextGrid::Row(int row) const {
  std::string s;
  for (int c = 0; c < columns_; ++c) s += static_cast<char>(cells_[Index(row, c)] & 0xFF);
  return s;
}

}  // namespace host
