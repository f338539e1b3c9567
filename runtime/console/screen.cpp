// The screen buffer (screen.h): cells written, boxes and regions copied, and
// the text and colours the tests compare.
#include "runtime/console/screen.h"

#include <algorithm>

namespace rt {

// Keeps the grid in one row-major vector, so a cell's index depends on the current width. write
// and fill clip to the grid before they use at(), which checks nothing. resize builds a new
// vector, because a new width moves the cells of every row after the first.
Screen::Screen(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}

void Screen::write(int row, int col, std::string_view text, Attr attr, Glyphs glyphs) {
  if (row < 0 || row >= rows_) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    // Bytes left of the grid are skipped, not shifted: "ABCD" at column -2 puts C in column 0.
    if (c < 0) continue;
    if (c >= cols_) break;
    at(row, c) = Cell{static_cast<uint8_t>(text[i]), attr, glyphs};
  }
}

void Screen::fill(int top, int left, int bottom, int right, uint8_t ch, Attr attr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, rows_ - 1);
  right = std::min(right, cols_ - 1);
  // Filled cells go back to the default glyph set, kScreen.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c) = Cell{ch, attr};
}

void Screen::resize(int rows, int cols) {
  std::vector<Cell> cells(static_cast<size_t>(rows * cols));
  // at() still indexes by the old width, so the copy must end before cols_ changes.
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(cols, cols_); ++c) cells[static_cast<size_t>(r * cols + c)] = at(r, c);
  rows_ = rows;
  cols_ = cols;
  cells_ = std::move(cells);
  cursor.row = std::min(cursor.row, rows - 1);
  cursor.col = std::min(cursor.col, cols - 1);
}

std::string Screen::row_text(int row) const {
  std::string text;
  for (int c = 0; c < cols_; ++c) text += static_cast<char>(at(row, c).ch);
  return text;
}

}  // namespace rt
