#pragma once
// A screen of text of any size that a host program draws itself, beside the emulated adapter's
// 80 x 25: each cell a code page 437 character and a text attribute (foreground in the low
// four bits, background in the high four: bit 7 a bright background, never a blink), shown in
// the adapter's standard 16 colours.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class TextGrid {
 public:
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  const std::vector<uint16_t>& cells() const { return cells_; }
  uint16_t At(int row, int column) const { return cells_[Index(row, column)]; }

  // Every cell blank in `attribute`, at the given size.
  void Reset(int columns, int rows, uint8_t attribute);
  // Writes code page 437 text from `column` on, at most `width` cells of it; whatever passes
  // the row's end is dropped. Returns the column after the text.
  int Put(int row, int column, std::string_view text, uint8_t attribute, int width = 1 << 20);
  void Fill(int row, int column, int count, uint8_t character, uint8_t attribute);
  // The characters of a row, for tests.
  std::string Row(int row) const;

 private:
  size_t Index(int row, int column) const {
    return static_cast<size_t>(row) * static_cast<size_t>(columns_) + static_cast<size_t>(column);
  }
  int columns_ = 0, rows_ = 0;
  std::vector<uint16_t> cells_;
};

}  // namespace host
