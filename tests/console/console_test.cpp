// The screen functions on a headless console: clearing and scrolling in the
// standard colour, writing with and without a colour, the cursor, the one
// saved-screen slot and the console size.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "tests/console/console_fixture.h"

namespace rt {
namespace {

// Runs the screen functions on a headless terminal and reads the outcome back from the console's
// cells, cursor and size. The scroll and DEVOUT tests first paint cells in this attribute, which
// none of their colour strings gives, so a cell that was written can be told from one left alone.
// The cases of a table share one console, so each sets up its own picture, colours or terminal
// before the call it checks.
constexpr Attr kMark = make_attr(4, 2);

// The corners are inclusive and read at the time of the call, so the fill covers the console at
// its current size.
void fill_marked() { console().screen.fill(0, 0, MAXROW(), MAXCOL(), 'x', kMark); }

TEST_F(ConsoleTest, ScrollBlanksInTheStandardColour) {
  struct Case {
    const char* colors;
    std::optional<std::array<int, 4>> region;  // nullopt: the whole screen
    // Inclusive corners, already clipped to the screen. For the empty rectangle they are 1, 1, 0,
    // 0, which no cell can satisfy, so every cell must keep its mark.
    int top, left, bottom, right;              // the cells expected blank
  };
  // On 25 by 80 cells, 20,70 to 30,100 ends at 24,79, and -3,-3 to 1,1 leaves the four cells in
  // the top left corner.
  const Case cases[] = {
      {"W+/B", std::nullopt, 0, 0, 24, 79},
      {"", std::array{13, 10, 18, 40}, 13, 10, 18, 40},
      {"00/07,15/4,,,2/15", std::array{0, 0, 0, 0}, 0, 0, 0, 0},
      {"0/15", std::array{20, 70, 30, 100}, 20, 70, 24, 79},  // clipped at the edges
      {"0/15", std::array{-3, -3, 1, 1}, 0, 0, 1, 1},
      {"0/15", std::array{5, 5, 4, 4}, 1, 1, 0, 0},  // empty rectangle: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colors);
    fill_marked();
    SETCOLOR(c.colors);
    if (c.region) {
      auto [t, l, b, r] = *c.region;
      SCROLL(t, l, b, r);
    } else {
      SCROLL();
    }
    // Built after SETCOLOR, so it carries the case's own first colour, 0 on 7 for
    // "00/07,15/4,,,2/15".
    const Cell blank{' ', console().colors[kStandard]};
    for (int r = 0; r <= MAXROW(); ++r)
      for (int col = 0; col <= MAXCOL(); ++col) {
        bool inside = r >= c.top && r <= c.bottom && col >= c.left && col <= c.right;
        // Visits the whole screen to catch blanks outside the region as well. ASSERT ends the test
        // at the first wrong cell, where EXPECT could report up to 2000.
        ASSERT_EQ(console().screen.at(r, col), (inside ? blank : Cell{'x', kMark})) << r << "," << col;
      }
  }
}

TEST_F(ConsoleTest, ScrollMovesRowsOfTheRegion) {
  struct Case {
    int top, left, bottom, right, lines;
    const char* inside;   // rows 0-5 at column 15, "." for a blank
    const char* outside;  // rows 0-5 at column 5
  };
  // Rows 1 to 4 hold B, C, D and E. One line up gives C, D, E and a blank; two lines down put B
  // and C in rows 3 and 4 and blank rows 1 and 2. A and F lie outside the region until the last
  // case.
  const Case cases[] = {
      {1, 10, 4, 20, 1, "ACDE.F", "ABCDEF"},
      {1, 10, 4, 20, 3, "AE...F", "ABCDEF"},
      {1, 10, 4, 20, -2, "A..BCF", "ABCDEF"},
      {1, 10, 4, 20, 4, "A....F", "ABCDEF"},  // as many lines as rows: all blank
      {1, 10, 4, 20, -9, "A....F", "ABCDEF"},
      {0, 0, 5, 79, 1, "BCDEF.", "BCDEF."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lines " << c.lines);
    SCROLL();
    for (int r = 0; r < 6; ++r) console().screen.fill(r, 0, r, 79, static_cast<uint8_t>('A' + r), kMark);
    // Set after the letters are painted: moved rows must bring their old attribute along, and only
    // the uncovered rows take 15 on 1.
    SETCOLOR("W+/B");
    SCROLL(c.top, c.left, c.bottom, c.right, c.lines);
    for (int r = 0; r < 6; ++r) {
      // Column 15 lies in every region. Column 5 is left of columns 10 to 20, so it must not move,
      // but the last case spans the full width and shifts both.
      for (auto [col, expected] : {std::pair{15, c.inside[r]}, std::pair{5, c.outside[r]}}) {
        const Cell& cell = console().screen.at(r, col);
        if (expected == '.')
          EXPECT_EQ(cell, (Cell{' ', make_attr(15, 1)})) << r << "," << col;
        else
          EXPECT_EQ(cell, (Cell{static_cast<uint8_t>(expected), kMark})) << r << "," << col;
      }
    }
  }
}

TEST_F(ConsoleTest, DevoutWritesAtTheCursorAndKeepsTheSetting) {
  const std::string app_colors = "00/07,15/4,,,2/15";
  struct Case {
    int row, col;
    Value value;
    std::optional<std::string_view> color;
    std::string text;  // what lands on the screen
    Attr attr;
    int col_after;
  };
  // The number 12.5 with width 9 and 2 decimals fills nine cells from column 1, so the cursor
  // stops at 10. "abcd" at column 78 has room for two characters and leaves the cursor at 80, one
  // past the last column.
  const Case cases[] = {
      {0, 0, "abc", std::nullopt, "abc", make_attr(0, 7), 3},
      {0, 3, "de", "15/1", "de", make_attr(15, 1), 5},
      {21, 64, "R$", "0/15", "R$", make_attr(0, 15), 66},
      {10, 10, "box", "W+/R", "box", make_attr(15, 4), 13},
      {5, 0, "std", ",15/4", "std", make_attr(0, 7), 3},  // the colour's standard slot empty
      {3, 1, Number{12.5, 9, 2}, std::nullopt, "    12.50", make_attr(0, 7), 10},
      {3, 1, Number{7, 3, 0}, "2/15", "  7", make_attr(2, 15), 4},
      {24, 78, "abcd", "0/07", "ab", make_attr(0, 7), 80},  // cut at the right edge
      {7, 7, "", std::nullopt, "", make_attr(0, 7), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SETCOLOR(app_colors);
    // Compared again after DEVOUT, to show that a colour passed with the text holds for that one
    // call.
    const std::string before = SETCOLOR();
    fill_marked();
    DEVPOS(c.row, c.col);
    EXPECT_EQ(ROW(), c.row);
    EXPECT_EQ(COL(), c.col);
    DEVOUT(c.value, c.color);
    for (size_t i = 0; i < c.text.size(); ++i)
      EXPECT_EQ(console().screen.at(c.row, c.col + static_cast<int>(i)),
                (Cell{static_cast<uint8_t>(c.text[i]), c.attr}));
    int end = c.col + static_cast<int>(c.text.size());
    // The cell after the text must be untouched, which for the empty text is the cursor's own
    // cell. Text that reaches the right edge has no such cell: 78 + 2 = 80 is off the screen.
    if (end <= MAXCOL()) {
      EXPECT_EQ(console().screen.at(c.row, end), (Cell{'x', kMark}));
    }
    EXPECT_EQ(ROW(), c.row);
    EXPECT_EQ(COL(), c.col_after);
    EXPECT_EQ(SETCOLOR(), before);
  }
}

TEST_F(ConsoleTest, OneSavedScreenSlot) {
  auto paint = [](char ch, Attr attr, int row, int col) {
    console().screen.fill(0, 0, MAXROW(), MAXCOL(), static_cast<uint8_t>(ch), attr);
    console().screen.at(row, col).ch = '#';  // one cell that differs from the rest
    SETPOS(row, col);
  };
  SETCURSOR(kCursorInsert);

  paint('a', make_attr(1, 2), 5, 6);
  // A copy, so the painting that follows does not alter it.
  const Screen first = console().screen;
  XSAVESCREEN();
  paint('b', make_attr(3, 4), 7, 8);
  XRESTSCREEN();
  EXPECT_TRUE(console().screen == first) << "cells, colours and the cursor position come back";
  EXPECT_EQ(ROW(), 5);
  EXPECT_EQ(COL(), 6);

  // Two saves in a row: the restore brings the second image; a second restore does nothing.
  XSAVESCREEN();
  // The slot now holds the 'a' picture. The next save must replace it with this one, so 5 on 6 has
  // to come back, not 1 on 2.
  paint('c', make_attr(5, 6), 1, 1);
  const Screen second = console().screen;
  XSAVESCREEN();
  paint('d', make_attr(7, 0), 2, 2);
  // Changed between save and restore, so that a restored shape would show as kCursorInsert.
  SETCURSOR(kCursorNone);
  XRESTSCREEN();
  EXPECT_EQ(console().screen.row_text(0), second.row_text(0));
  EXPECT_EQ(console().screen.at(1, 1), second.at(1, 1));
  EXPECT_EQ(console().screen.at(0, 0).attr, make_attr(5, 6));
  EXPECT_EQ(ROW(), 1);
  EXPECT_EQ(COL(), 1);
  EXPECT_EQ(SETCURSOR(), kCursorNone) << "the slot keeps the position, not the shape";

  paint('e', make_attr(2, 3), 9, 9);
  const Screen after = console().screen;
  // The previous restore emptied the slot, so the 'e' picture must stay.
  XRESTSCREEN();
  EXPECT_TRUE(console().screen == after);
}

TEST_F(ConsoleTest, SetmodeTakesOnlyWhatTheWindowHolds) {
  struct Case {
    int term_rows, term_cols;
    bool ok;
    int maxrow, maxcol;
  };
  // A larger window is cut to the 25 by 80 asked for. One that is short in either direction makes
  // SETMODE fail and the console keeps the window's size, so 20 by 60 gives last row 19 and last
  // column 59.
  const Case cases[] = {
      {0, 0, false, 0, 0},  // a window without cells still leaves one cell to draw on
      {30, 100, true, 24, 79}, {25, 80, true, 24, 79},  {20, 60, false, 19, 59},
      {25, 79, false, 24, 78}, {24, 80, false, 23, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.term_rows << "x" << c.term_cols);
    install(c.term_rows, c.term_cols);
    EXPECT_EQ(SETMODE(25, 80), c.ok);
    EXPECT_EQ(MAXROW(), c.maxrow);
    EXPECT_EQ(MAXCOL(), c.maxcol);
    EXPECT_EQ(console().screen.rows(), c.maxrow + 1);
    EXPECT_EQ(console().screen.cols(), c.maxcol + 1);
  }
  // Still on the 24 by 80 terminal of the last case, which is where 23 and 79 below come from; a
  // new case at the end of the table would change them.
  EXPECT_FALSE(SETMODE(0, 80));
  EXPECT_FALSE(SETMODE(25, -1));
  EXPECT_EQ(MAXROW(), 23);
  EXPECT_EQ(MAXCOL(), 79);
}

TEST_F(ConsoleTest, SetposRowCol) {
  for (auto [r, c] : {std::pair{0, 0}, std::pair{24, 79}, std::pair{21, 64}, std::pair{23, 0}}) {
    SETPOS(r, c);
    EXPECT_EQ(ROW(), r);
    EXPECT_EQ(COL(), c);
    // Swaps the two values to expose a mixed-up row and column. The remainder keeps the row within
    // 0 to 24: column 79 becomes row 4.
    DEVPOS(c % 25, r);
    EXPECT_EQ(ROW(), c % 25);
    EXPECT_EQ(COL(), r);
  }
}

}  // namespace
}  // namespace rt
