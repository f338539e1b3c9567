// The browse's window onto the table, apart from any drawing: which visible
// record stands on each item row, the current row and column, which columns the
// view shows, and how the navigation keys move them. It works on the current
// table and knows nothing of the screen but the rectangle's extent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rt {

// The item rows: the visible record shown on each, the row of the current
// record, and which rows are out of date. Moving never scans the table: it
// steps at most a screen's worth of visible records.
class RowWindow {
 public:
  explicit RowWindow(int rows = 0);

  int rows() const { return rows_; }
  int64_t record_at(int row) const { return row_rec_[static_cast<size_t>(row)]; }  // 0: none
  int current_row() const { return row_pos_; }
  // Whether the last move ran past the first or the last visible record.
  bool hit_top() const { return hit_top_; }
  bool hit_bottom() const { return hit_bottom_; }
  void forget_hits() { hit_top_ = hit_bottom_ = false; }

  // The end-of-table position is no item: stand on the last one if there is any.
  static void leave_end_position();
  // Lays the rows out from the top with the current record on the first row
  // that leaves no row empty below it.
  void show_from_top() { rebuild(0, true); }
  void down();
  void up();
  void page_down() { page(+1); }
  void page_up() { page(-1); }
  void first();
  void last();
  // A current record that is now hidden gives way to the next visible one (or
  // the last, at the end); then the rows are laid out anew around it.
  void refresh();

  void mark_current();
  void mark_all() { dirty_.assign(dirty_.size(), true); }
  // The first out-of-date row, now taken as drawn; -1 when all are.
  int take_stale();

 private:
  void rebuild(int wanted_row, bool fill);
  void page(int direction);
  void step(int direction);

  int rows_ = 0;
  std::vector<int64_t> row_rec_;  // record shown on each item row; 0: none
  std::vector<bool> dirty_;
  int row_pos_ = 0;  // item row of the current record
  bool hit_top_ = false, hit_bottom_ = false;
};

// Where a visible column stands on screen.
struct PlacedColumn {
  size_t column;
  int sep_x;  // first position of its column separator (none for the first)
  int x;      // first position of the column
};

// How much room a column takes across.
struct ColumnExtent {
  int width;      // of the column
  int separator;  // of the separator before it, when it is not the leftmost shown
};

// The columns: which one is current and which ones the view shows, from the
// leftmost it scrolled to, in the positions left..right.
class ColumnWindow {
 public:
  ColumnWindow(int left, int right, std::vector<ColumnExtent> extents);

  size_t current() const { return current_; }
  size_t first() const { return first_; }
  const std::vector<PlacedColumn>& visible() const { return visible_; }
  // The place of the current column among the visible ones.
  int slot_of_current() const;
  // Right, Left, Home, End, Ctrl+Home, Ctrl+End, Ctrl+Left, Ctrl+Right; false for another key.
  bool move(int key);

 private:
  void fit();
  void keep_visible();
  void scroll(int direction);

  int left_, right_;
  std::vector<ColumnExtent> extents_;
  size_t first_ = 0;    // leftmost visible column
  size_t current_ = 0;  // current column
  std::vector<PlacedColumn> visible_;
};

// The whole window: rows and columns, and whether the lines around the items
// (headings, footings, separators) are out of date.
struct DbeditModel {
  RowWindow rows;
  ColumnWindow columns;
  bool frame_stale = true;

  // Moves on a navigation key; false for any other key.
  bool navigate(int key);
  // The rows around the current record and the frame, all to be drawn again.
  void refresh();
};

}  // namespace rt
