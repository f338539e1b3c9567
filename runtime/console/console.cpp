// The console's functions (console.h) over the screen buffer, the colour
// setting, the cursor, the saved-screen slot and the keyboard queue.
#include "runtime/console/console.h"

#include <algorithm>

#include "runtime/text/picture.h"

namespace rt {

void install_terminal(std::unique_ptr<Terminal> terminal) {
  // The terminal must not be null, since its size is read at once. The new screen replaces the old
  // contents and cursor, and the saved screen goes too, as it belonged to the previous screen.
  Console& con = console();
  con.terminal = std::move(terminal);
  con.screen = Screen(std::max(con.terminal->rows(), 1), std::max(con.terminal->cols(), 1));
  con.saved.reset();
  con.keyboard.reset();
}

void present() {
  Console& con = console();
  if (!con.terminal) return;
  // The hook runs before the screen is handed over, so whatever it changes there is part of this
  // output.
  if (con.before_output) con.before_output();
  con.terminal->present(con.screen);
}

int MAXROW() { return console().screen.rows() - 1; }
int MAXCOL() { return console().screen.cols() - 1; }

bool SETMODE(int rows, int cols) {
  Console& con = console();
  if (rows < 1 || cols < 1) return false;  // a console without cells has no cursor cell
  if (!con.terminal) {
    con.screen.resize(rows, cols);
    return true;
  }
  // The terminal needs room in both directions. With 25 rows and 80 columns, SETMODE(25, 40)
  // succeeds, while SETMODE(50, 80) gets 25 by 80 and returns false.
  if (con.terminal->rows() >= rows && con.terminal->cols() >= cols) {
    con.screen.resize(rows, cols);
    return true;
  }
  // Even on failure the screen is resized, to all the terminal has, so callers should read MAXROW
  // and MAXCOL afterwards.
  con.screen.resize(std::max(con.terminal->rows(), 1), std::max(con.terminal->cols(), 1));
  return false;
}

void SCROLL() {
  Console& con = console();
  con.screen.fill(0, 0, con.screen.rows() - 1, con.screen.cols() - 1, ' ', con.colors[kStandard]);
}

void SCROLL(int top, int left, int bottom, int right, int lines) {
  Console& con = console();
  Screen& s = con.screen;
  Attr blank = con.colors[kStandard];
  // The region is clipped to the screen first, because the loops below index cells directly.
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, s.rows() - 1);
  right = std::min(right, s.cols() - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // A shift of the full height or more would leave no old row in the region, so it is simply
  // blanked.
  if (lines == 0 || std::abs(lines) >= height) {
    s.fill(top, left, bottom, right, ' ', blank);
    return;
  }
  if (lines > 0) {  // up
    for (int r = top; r <= bottom - lines; ++r)
      for (int c = left; c <= right; ++c) s.at(r, c) = s.at(r + lines, c);
    s.fill(bottom - lines + 1, left, bottom, right, ' ', blank);
  } else {  // down
    int n = -lines;
    // The reverse order, for the same reason: downwards, the lower rows must move first.
    for (int r = bottom; r >= top + n; --r)
      for (int c = left; c <= right; ++c) s.at(r, c) = s.at(r - n, c);
    s.fill(top, left, top + n - 1, right, ' ', blank);
  }
}

void SETPOS(int row, int col) {
  // The position is stored unclipped, so ROW and COL may report a cell outside the screen.
  Cursor& cur = console().screen.cursor;
  cur.row = row;
  cur.col = col;
}

int ROW() { return console().screen.cursor.row; }
int COL() { return console().screen.cursor.col; }

void DEVPOS(int row, int col) { SETPOS(row, col); }

void DEVOUT(const Value& value, std::optional<std::string_view> color) {
  Console& con = console();
  Attr attr = con.colors[kStandard];
  if (color) {
    // The colour is applied to a copy, so it holds for this output only; an empty string selects
    // the default standard colour.
    ColorSetting with = apply_color_string(con.colors, *color);
    attr = with[kStandard];
  }
  std::string text = TRANSFORM(value, "");
  Cursor& cur = con.screen.cursor;
  con.screen.write(cur.row, cur.col, text, attr);
  // The cursor stops at most one past the last column: five characters written from column 78 of
  // 80 leave it at 80.
  cur.col = std::min(cur.col + static_cast<int>(text.size()), con.screen.cols());
}

void DISPOUTAT(int row, int col, std::string_view text, Attr attr, Glyphs glyphs) {
  console().screen.write(row, col, text, attr, glyphs);
}

std::string SETCOLOR() { return color_string(console().colors); }

std::string SETCOLOR(std::string_view colors) {
  Console& con = console();
  // Taken before the change, so a caller can pass the result back to restore the setting.
  std::string previous = color_string(con.colors);
  con.colors = apply_color_string(con.colors, colors);
  return previous;
}

int SETCURSOR() { return console().screen.cursor.shape; }

int SETCURSOR(int shape) {
  int previous = console().screen.cursor.shape;
  console().screen.cursor.shape = shape;
  return previous;
}

// There is one slot, so a second save replaces the first.
void XSAVESCREEN() { console().saved = console().screen; }

void XRESTSCREEN() {
  Console& con = console();
  if (!con.saved) return;
  // Read first, because restoring overwrites the whole cursor.
  int shape = con.screen.cursor.shape;
  if (con.saved->rows() == con.screen.rows() && con.saved->cols() == con.screen.cols()) {
    con.screen = *con.saved;
  } else {
    // After a size change only the area common to both screens is copied; cells beyond it keep
    // their present contents.
    for (int r = 0; r < std::min(con.saved->rows(), con.screen.rows()); ++r)
      for (int c = 0; c < std::min(con.saved->cols(), con.screen.cols()); ++c)
        con.screen.at(r, c) = con.saved->at(r, c);
    con.screen.cursor = con.saved->cursor;
  }
  con.screen.cursor.shape = shape;  // the slot holds the position, not the shape
  // Emptying the slot makes another restore do nothing until the next save.
  con.saved.reset();
}

void wait_for_key() { console().keyboard.wait_pending(); }

int INKEY(std::optional<double> wait_seconds, int mask) {
  return console().keyboard.inkey(wait_seconds, mask);
}
int LASTKEY() { return console().keyboard.last_key(); }
void KEYBOARD(std::string_view text) { console().keyboard.stuff(text); }
int MROW() { return console().keyboard.mouse_row(); }
int MCOL() { return console().keyboard.mouse_col(); }

}  // namespace rt
