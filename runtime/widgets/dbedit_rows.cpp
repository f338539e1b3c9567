// The browse's item rows over the current table: the record on each row and the
// row of the current record, kept in step with moves that go a record or a page
// at a time and laid out anew when the table changed under them.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/table/workarea.h"
#include "runtime/widgets/dbedit_model.h"

namespace rt {

RowWindow::RowWindow(int rows)
    : rows_(std::max(rows, 0)),
      row_rec_(static_cast<size_t>(rows_), 0),
      dirty_(static_cast<size_t>(rows_), true) {}

void RowWindow::leave_end_position() {
  if (Eof()) DBGOBOTTOM();
}

void RowWindow::mark_current() {
  if (rows_ > 0) dirty_[static_cast<size_t>(row_pos_)] = true;
}

int RowWindow::take_stale() {
  for (int r = 0; r < rows_; ++r) {
    if (dirty_[static_cast<size_t>(r)]) {
      dirty_[static_cast<size_t>(r)] = false;
      return r;
    }
  }
  return -1;
}

// Lays the rows out around the current record, which stays on `wanted_row` if
// enough records precede it; with `fill`, rows left empty at the bottom are
// taken up by earlier records when there are any.
void RowWindow::rebuild(int wanted_row, bool fill) {
  std::fill(row_rec_.begin(), row_rec_.end(), 0);
  mark_all();
  row_pos_ = 0;
  if (rows_ == 0) return;
  int64_t here = RECNO();
  if (Eof()) {
    row_rec_[0] = here;  // no visible item: one blank item row
    return;
  }
  size_t rows = static_cast<size_t>(rows_);
  size_t wanted = static_cast<size_t>(std::clamp(wanted_row, 0, rows_ - 1));
  std::vector<int64_t> above, below;
  bool at_top = false;
  auto walk_up = [&](size_t count) {
    while (!at_top && above.size() < count) {
      DBSKIP(-1);
      if (Bof()) {
        at_top = true;
        break;
      }
      above.push_back(RECNO());
    }
  };
  walk_up(wanted);
  DBGOTO(here);
  while (above.size() + 1 + below.size() < rows) {
    DBSKIP(1);
    if (Eof()) break;
    below.push_back(RECNO());
  }
  if (fill && above.size() + 1 + below.size() < rows && !at_top) {
    DBGOTO(above.empty() ? here : above.back());
    walk_up(rows - 1 - below.size());
  }
  DBGOTO(here);
  size_t r = 0;
  for (auto it = above.rbegin(); it != above.rend(); ++it) row_rec_[r++] = *it;
  row_pos_ = static_cast<int>(r);
  row_rec_[r++] = here;
  for (int64_t rec : below) row_rec_[r++] = rec;
}

void RowWindow::refresh() {
  if (SET_DELETED() && !Eof() && DELETED()) {
    DBSKIP(1);
    if (Eof()) DBGOBOTTOM();
  }
  rebuild(row_pos_, false);
}

// One record down (+1) or up (-1). The record next to the current row is the
// one reached: the highlight moves there; at the edge row the rows scroll by
// one; anything else (records appended or hidden since the rows were laid
// out) lays them out anew around the record reached.
void RowWindow::step(int direction) {
  const int64_t here = RECNO();
  DBSKIP(direction);
  if (direction > 0 ? Eof() : Bof()) {
    DBGOTO(here);
    (direction > 0 ? hit_bottom_ : hit_top_) = true;
    return;
  }
  const int64_t now = RECNO();
  const int next = row_pos_ + direction;
  if (next >= 0 && next < rows_ && record_at(next) == now) {
    row_pos_ = next;
  } else if (rows_ > 0 && (next == rows_ || next == -1) && record_at(row_pos_) == here) {
    if (direction > 0) {
      std::rotate(row_rec_.begin(), row_rec_.begin() + 1, row_rec_.end());
      row_rec_.back() = now;
    } else {
      std::rotate(row_rec_.rbegin(), row_rec_.rbegin() + 1, row_rec_.rend());
      row_rec_.front() = now;
    }
    mark_all();
  } else {
    rebuild(next, false);
  }
}

void RowWindow::down() { step(+1); }
void RowWindow::up() { step(-1); }

// A page of item rows down (+1) or up (-1), or as far as there are records; the
// current record keeps its row where the records around it allow.
void RowWindow::page(int direction) {
  int64_t reached = RECNO();
  int moved = 0;
  for (int i = 0; i < std::max(rows_, 1); ++i) {
    DBSKIP(direction);
    if (direction > 0 ? Eof() : Bof()) break;
    reached = RECNO();
    ++moved;
  }
  DBGOTO(reached);
  if (moved == 0) {
    (direction > 0 ? hit_bottom_ : hit_top_) = true;
    return;
  }
  rebuild(row_pos_, true);
}

void RowWindow::first() {
  DBGOTOP();
  rebuild(0, true);
}

void RowWindow::last() {
  DBGOBOTTOM();
  rebuild(rows_ - 1, true);
}

}  // namespace rt
