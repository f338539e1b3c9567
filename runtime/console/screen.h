// The screen buffer: the single truth of what the console shows. A grid of cells
// in row-major order, row 0 at the top, each a byte and a colour attribute, plus
// the cursor (position, shape). Terminal drivers only render it. A byte is code
// page 437, except in the cells that show a table's text, whose bytes are in
// the table's code page (runtime/console/code_page.h), and in those of a text
// of the program's own that needs letters code page 437 lacks (ã, õ), whose
// bytes are code page 1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Colour attribute: foreground colour number in the low nibble, background in the high.
using Attr = uint8_t;
constexpr Attr make_attr(int fg, int bg) { return static_cast<Attr>((fg & 15) | ((bg & 15) << 4)); }
constexpr int attr_fg(Attr a) { return a & 15; }
constexpr int attr_bg(Attr a) { return (a >> 4) & 15; }
constexpr Attr kWhiteOnBlack = make_attr(7, 0);

// The character set a cell's byte is in.
enum class Glyphs : uint8_t {
  kScreen,  // code page 437
  kTable,   // the table's code page (text_code_page())
  kLatin,   // code page 1252
};

struct Cell {
  uint8_t ch = ' ';
  Attr attr = kWhiteOnBlack;
  Glyphs glyphs = Glyphs::kScreen;
  friend bool operator==(Cell, Cell) = default;
};

// Cursor shapes, numbered as SETCURSOR numbers them.
enum CursorShape : int {
  kCursorNone = 0,
  kCursorNormal = 1,
  kCursorInsert = 2,
  kCursorBlock = 3,
  kCursorHalf = 4
};

struct Cursor {
  int row = 0, col = 0;
  int shape = kCursorNormal;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

class Screen {
 public:
  Screen(int rows = 25, int cols = 80);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // REQUIRES: 0 <= row < rows(), 0 <= col < cols().
  Cell& at(int row, int col) { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  const Cell& at(int row, int col) const { return cells_[static_cast<size_t>(row * cols_ + col)]; }
  bool contains(int row, int col) const { return row >= 0 && row < rows_ && col >= 0 && col < cols_; }

  // Writes `text` from (row, col) rightwards in `attr`, clipped at the edges;
  // its bytes are in the character set `glyphs`.
  void write(int row, int col, std::string_view text, Attr attr, Glyphs glyphs = Glyphs::kScreen);
  // Fills the rectangle (inclusive corners, clipped) with `ch` in `attr`.
  void fill(int top, int left, int bottom, int right, uint8_t ch, Attr attr);
  // Resizes, keeping the cells that remain inside; new cells are white-on-black blanks.
  void resize(int rows, int cols);

  // The bytes of one row (for tests and diagnostics).
  std::string row_text(int row) const;

  Cursor cursor;

  friend bool operator==(const Screen&, const Screen&) = default;

 private:
  int rows_, cols_;
  std::vector<Cell> cells_;
};

}  // namespace rt
