// The browse's grid on screen: headings and footings with their separator
// lines, one row per item with the cells of the record the model puts there,
// and the highlighted cell. Drawing reads only the records on screen.
#include "runtime/widgets/dbedit_view.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "runtime/table/workarea.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"

namespace rt {

namespace {

// Draws a grid of table records into the screen buffer. measure() has to run first: it fixes the
// column widths and the rows left for items, and column_window() builds its window from those
// widths. draw_piece() then does one piece a call, the frame before the stale rows, so its caller
// regains control between pieces. Text goes out through put(), which clips it at the left and
// right edges. Column expressions are evaluated on the current record, so drawing another record's
// row moves the table there and back.
int text_width(const std::string& s) { return static_cast<int>(s.size()); }

}  // namespace

void DbeditView::measure() {
  for (DbeditColumn& c : columns_) {
    Value v = c.expr.evaluate();
    c.numeric = v.is_number();
    c.cell_width = text_width(TRANSFORM(v, c.picture));
    c.width = c.cell_width;
    for (const auto& line : c.heading) c.width = std::max(c.width, text_width(line));
    for (const auto& line : c.footing) c.width = std::max(c.width, text_width(line));
    heading_rows_ = std::max(heading_rows_, static_cast<int>(c.heading.size()));
    footing_rows_ = std::max(footing_rows_, static_cast<int>(c.footing.size()));
    heading_sep_row_ = heading_sep_row_ || !c.heading_sep.empty();
    footing_sep_row_ = footing_sep_row_ || !c.footing_sep.empty();
  }
  // With top_ 2, bottom_ 20, one heading line, a heading separator and no footing, items start at
  // row 4 and 17 rows remain (20 - 4 + 1).
  items_top_ = top_ + heading_rows_ + (heading_sep_row_ ? 1 : 0);
  int items_bottom = bottom_ - footing_rows_ - (footing_sep_row_ ? 1 : 0);
  // A rectangle too low for its own frame gives 0 rows, not a negative count.
  rows_ = std::max(items_bottom - items_top_ + 1, 0);
}

ColumnWindow DbeditView::column_window() const {
  std::vector<ColumnExtent> extents;
  extents.reserve(columns_.size());
  for (const DbeditColumn& c : columns_) extents.push_back({c.width, text_width(c.column_sep)});
  return ColumnWindow(left_, right_, std::move(extents));
}

// Writes inside the grid's columns only.
void DbeditView::put(int y, int x, std::string_view text, Attr attr, bool table_text) const {
  // Text that starts left of the grid loses its head: with left_ 5 and x 3, two characters are
  // dropped and the rest starts at 5.
  if (x < left_) {
    size_t skip = static_cast<size_t>(left_ - x);
    if (skip >= text.size()) return;
    text.remove_prefix(skip);
    x = left_;
  }
  int room = right_ - x + 1;
  // This test comes before the cast below, where a negative room would turn into a huge size.
  if (room <= 0) return;
  if (text.size() > static_cast<size_t>(room)) text = text.substr(0, static_cast<size_t>(room));
  DISPOUTAT(y, x, text, attr, table_text ? Glyphs::kTable : Glyphs::kScreen);
}

std::string DbeditView::cell_text(const DbeditColumn& c) const {
  std::string text = TRANSFORM(c.expr.evaluate(), c.picture);
  // Padding to the measured width makes a short value blank out the rest of its cell.
  return c.numeric ? PADL(text, c.cell_width) : PADR(text, c.cell_width);
}

int DbeditView::cell_x(const PlacedColumn& p) const {
  const DbeditColumn& c = columns_[p.column];
  // Numbers end at the column's right edge: at x 10 with width 12 and cell_width 8, the cell
  // covers 14 to 21.
  return c.numeric ? p.x + c.width - c.cell_width : p.x;
}

void DbeditView::draw_text_rows(const ColumnWindow& view, int y0, int count, bool headings) const {
  for (int line = 0; line < count; ++line) {
    int y = y0 + line;
    // The whole row is blanked first, because the columns below do not write the gaps between
    // them.
    put(y, left_, SPACE(right_ - left_ + 1), standard_);
    for (const PlacedColumn& p : view.visible()) {
      const DbeditColumn& c = columns_[p.column];
      const auto& lines = headings ? c.heading : c.footing;
      size_t l = static_cast<size_t>(line);
      put(y, p.x, PADR(l < lines.size() ? lines[l] : std::string(), c.width), standard_);
    }
  }
}

// The separator's last character runs across the margins and the columns; its
// whole text stands over each column separator, so that its middle meets the bar.
void DbeditView::draw_separator_row(const ColumnWindow& view, int y, std::string DbeditColumn::*sep) const {
  auto last_of = [](const std::string& s) { return s.empty() ? ' ' : s.back(); };
  std::string line(static_cast<size_t>(std::max(right_ - left_ + 1, 0)), ' ');
  // Positions outside the grid are dropped here, so a column that reaches past an edge cannot
  // index outside the line.
  auto set = [&](int x, char ch) {
    if (x >= left_ && x <= right_) line[static_cast<size_t>(x - left_)] = ch;
  };
  const std::vector<PlacedColumn>& visible = view.visible();
  for (size_t k = 0; k < visible.size(); ++k) {
    const PlacedColumn& p = visible[k];
    const DbeditColumn& c = columns_[p.column];
    const std::string& s = c.*sep;
    char last = last_of(s);
    if (k == 0) {
      for (int x = left_; x < p.x; ++x) set(x, last);
    } else {
      // The gap before a column is its separator's width. A gap of 4 with the text "-+-" gives
      // "-+--", the last character filling up.
      int n = p.x - p.sep_x;
      for (int i = 0; i < n; ++i)
        set(p.sep_x + i, static_cast<size_t>(i) < s.size() ? s[static_cast<size_t>(i)] : last);
    }
    for (int x = p.x; x < p.x + c.width; ++x) set(x, last);
    if (k + 1 == visible.size())
      for (int x = p.x + c.width; x <= right_; ++x) set(x, last);
  }
  put(y, left_, line, standard_);
}

void DbeditView::draw_frame_rows(const ColumnWindow& view) const {
  int y = top_;
  draw_text_rows(view, y, heading_rows_, true);
  y += heading_rows_;
  if (heading_sep_row_) draw_separator_row(view, y, &DbeditColumn::heading_sep);
  // Footings are anchored to bottom_, so their separator lies on the row just above them.
  int footing_top = bottom_ - footing_rows_ + 1;
  if (footing_sep_row_) draw_separator_row(view, footing_top - 1, &DbeditColumn::footing_sep);
  draw_text_rows(view, footing_top, footing_rows_, false);
}

void DbeditView::draw_row(const DbeditModel& model, int r) const {
  const std::vector<PlacedColumn>& visible = model.columns.visible();
  int y = items_top_ + r;
  put(y, left_, SPACE(right_ - left_ + 1), standard_);
  // Starts at 1 because a bar stands to the left of its column, and the first visible column has
  // none.
  for (size_t k = 1; k < visible.size(); ++k)
    put(y, visible[k].sep_x, columns_[visible[k].column].column_sep, standard_);
  int64_t record = model.rows.record_at(r);
  // Record 0 marks a row without a record, which keeps its bars and stays blank otherwise.
  if (record == 0) return;
  int64_t here = RECNO();
  if (record != here) DBGOTO(record);
  // The cells show the table's values, so its code page; the bars are ours.
  for (const PlacedColumn& p : visible) put(y, cell_x(p), cell_text(columns_[p.column]), standard_, true);
  // Puts the table back where the caller had it; the move is skipped when the row shows the
  // current record.
  if (record != here) DBGOTO(here);
}

bool DbeditView::draw_piece(DbeditModel& model) const {
  if (model.frame_stale) {
    model.frame_stale = false;
    draw_frame_rows(model.columns);
    return true;
  }
  int r = model.rows.take_stale();
  // A negative row means that no row is stale, so the grid is complete.
  if (r < 0) return false;
  draw_row(model, r);
  return true;
}

void DbeditView::highlight(const DbeditModel& model, bool enhanced) const {
  const std::vector<PlacedColumn>& visible = model.columns.visible();
  if (model.rows.rows() == 0 || visible.empty()) return;
  const PlacedColumn& p = visible[static_cast<size_t>(model.columns.slot_of_current())];
  // Unlike draw_row(), this does not move the table: the cell shows this row's value only while
  // the table stands on this row's record.
  int y = items_top_ + model.rows.current_row();
  int x = cell_x(p);
  put(y, x, cell_text(columns_[p.column]), enhanced ? enhanced_ : standard_, true);
  // The upper bound is at least left_, since std::clamp is undefined when its bounds are reversed.
  SETPOS(y, std::clamp(x, left_, std::max(right_, left_)));
}

}  // namespace rt
