// The browse keeps a window of screen rows onto the table: the record shown on
// each item row, the row of the current record, and which rows still need
// drawing. Moving never scans the table: it steps at most a screen's worth of
// visible records, and drawing reads only the records on screen.
#include "runtime/widgets/dbedit.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/core/call_stack.h"
#include "runtime/core/routines.h"
#include "runtime/table/expression.h"
#include "runtime/table/workarea.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"

namespace rt {

namespace {

// The text for column `i` of an argument that is one text for all columns or
// an array of one element per column; empty when there is none.
std::string column_text(const Value& arg, size_t i) {
  if (arg.is_text()) return arg.text();
  if (arg.is_array() && i < length(arg.array())) {
    const Value& element = (*arg.array())[i];
    if (element.is_text()) return element.text();
  }
  return {};
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

int text_width(const std::string& s) { return static_cast<int>(s.size()); }

struct Column {
  Expression expr;
  std::string picture;
  std::vector<std::string> heading, footing;
  std::string heading_sep, column_sep, footing_sep;
  int cell_width = 0;  // of the formatted value
  int width = 0;       // of the column: the cell or the widest heading/footing line
  bool numeric = false;
};

// Where a visible column stands on screen.
struct Placed {
  size_t column;
  int sep_x;  // first position of its column separator (none for the first)
  int x;      // first position of the column
};

class Browse {
 public:
  Browse(int top, int left, int bottom, int right, std::string_view user_function)
      : top_(top), left_(left), bottom_(bottom), right_(right), user_function_(user_function) {}

  void add_column(Column c) { columns_.push_back(std::move(c)); }
  // Runs the loop; true when the user function ended it.
  bool run();

 private:
  // Layout.
  void measure();
  void fit();
  void keep_visible();
  int slot_of_current() const;

  // Drawing.
  void put(int y, int x, std::string_view text, Attr attr, bool table_text = false) const;
  std::string cell_text(const Column& c) const;
  int cell_x(const Placed& p) const;
  void draw_frame_rows() const;
  void draw_text_rows(int y0, int count, bool headings) const;
  void draw_separator_row(int y, std::string Column::*sep) const;
  void draw_row(int r);
  bool draw_piece();
  void complete() {
    while (draw_piece()) {
    }
  }
  // Draws piece by piece until a key is waiting (returned) or all is drawn (0).
  int draw_while_no_key() {
    for (;;) {
      if (int k = INKEY(); k != 0 || !draw_piece()) return k;
    }
  }
  void highlight(Attr attr);
  void mark_all() {
    frame_dirty_ = true;
    std::fill(dirty_.begin(), dirty_.end(), true);
  }

  // Rows and records.
  void rebuild(int wanted_row, bool fill);
  void full_refresh();
  void leave_end_position();
  void down();
  void up();
  void page_down();
  void page_up();
  bool navigate(int key);
  void move_in_rows(int key);
  void move_in_columns(int key);
  void scroll_columns(int direction);

  // The user function.
  int idle_mode() const;
  bool call(int mode);
  int wait_key();
  void help() const;

  int top_, left_, bottom_, right_;
  std::string user_function_;
  std::vector<Column> columns_;
  Attr standard_ = 0, enhanced_ = 0;

  int heading_rows_ = 0, footing_rows_ = 0;
  bool heading_sep_row_ = false, footing_sep_row_ = false;
  int items_top_ = 0, rows_ = 0;

  size_t first_ = 0;    // leftmost visible column
  size_t current_ = 0;  // current column
  std::vector<Placed> visible_;

  std::vector<int64_t> row_rec_;  // record shown on each item row; 0: none
  std::vector<bool> dirty_;
  bool frame_dirty_ = true;  // headings, footings and separator lines
  int row_pos_ = 0;          // item row of the current record

  bool hit_top_ = false, hit_bottom_ = false;
  bool table_lost_ = false;
  // The last call of the user function asked for a full refresh: the rows are
  // redrawn and the function is called idle again before a key is awaited.
  bool refresh_asked_ = false;
};

// ---------------------------------------------------------------- layout

void Browse::measure() {
  for (Column& c : columns_) {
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
  items_top_ = top_ + heading_rows_ + (heading_sep_row_ ? 1 : 0);
  int items_bottom = bottom_ - footing_rows_ - (footing_sep_row_ ? 1 : 0);
  rows_ = std::max(items_bottom - items_top_ + 1, 0);
  row_rec_.assign(static_cast<size_t>(rows_), 0);
  dirty_.assign(static_cast<size_t>(rows_), true);
}

// Places the columns from first_ that fit, the first one always, and splits
// the free positions into the two margins (half, rounded down, on the left).
void Browse::fit() {
  visible_.clear();
  int avail = right_ - left_ + 1;
  int used = 0;
  for (size_t i = first_; i < columns_.size(); ++i) {
    const Column& c = columns_[i];
    int sep = i == first_ ? 0 : text_width(c.column_sep);
    if (i != first_ && used + sep + c.width > avail) break;
    visible_.push_back({i, used, used + sep});
    used += sep + c.width;
  }
  int margin = std::max(avail - used, 0) / 2;
  for (Placed& p : visible_) {
    p.sep_x += left_ + margin;
    p.x += left_ + margin;
  }
}

// Scrolls sideways until the current column is on screen.
void Browse::keep_visible() {
  size_t before = first_;
  if (current_ < first_) first_ = current_;
  fit();
  while (current_ > visible_.back().column) {
    ++first_;
    fit();
  }
  if (first_ != before) mark_all();
}

int Browse::slot_of_current() const {
  for (size_t k = 0; k < visible_.size(); ++k)
    if (visible_[k].column == current_) return static_cast<int>(k);
  return 0;
}

// ---------------------------------------------------------------- drawing

// Writes inside the grid's columns only.
void Browse::put(int y, int x, std::string_view text, Attr attr, bool table_text) const {
  if (x < left_) {
    size_t skip = static_cast<size_t>(left_ - x);
    if (skip >= text.size()) return;
    text.remove_prefix(skip);
    x = left_;
  }
  int room = right_ - x + 1;
  if (room <= 0) return;
  if (text.size() > static_cast<size_t>(room)) text = text.substr(0, static_cast<size_t>(room));
  DISPOUTAT(y, x, text, attr, table_text ? Glyphs::kTable : Glyphs::kScreen);
}

std::string Browse::cell_text(const Column& c) const {
  std::string text = TRANSFORM(c.expr.evaluate(), c.picture);
  return c.numeric ? PADL(text, c.cell_width) : PADR(text, c.cell_width);
}

int Browse::cell_x(const Placed& p) const {
  const Column& c = columns_[p.column];
  return c.numeric ? p.x + c.width - c.cell_width : p.x;
}

void Browse::draw_text_rows(int y0, int count, bool headings) const {
  for (int line = 0; line < count; ++line) {
    int y = y0 + line;
    put(y, left_, SPACE(right_ - left_ + 1), standard_);
    for (const Placed& p : visible_) {
      const Column& c = columns_[p.column];
      const auto& lines = headings ? c.heading : c.footing;
      size_t l = static_cast<size_t>(line);
      put(y, p.x, PADR(l < lines.size() ? lines[l] : std::string(), c.width), standard_);
    }
  }
}

// The separator's last character runs across the margins and the columns; its
// whole text stands over each column separator, so that its middle meets the bar.
void Browse::draw_separator_row(int y, std::string Column::*sep) const {
  auto last_of = [](const std::string& s) { return s.empty() ? ' ' : s.back(); };
  std::string line(static_cast<size_t>(std::max(right_ - left_ + 1, 0)), ' ');
  auto set = [&](int x, char ch) {
    if (x >= left_ && x <= right_) line[static_cast<size_t>(x - left_)] = ch;
  };
  for (size_t k = 0; k < visible_.size(); ++k) {
    const Placed& p = visible_[k];
    const Column& c = columns_[p.column];
    const std::string& s = c.*sep;
    char last = last_of(s);
    if (k == 0) {
      for (int x = left_; x < p.x; ++x) set(x, last);
    } else {
      int n = p.x - p.sep_x;
      for (int i = 0; i < n; ++i)
        set(p.sep_x + i, static_cast<size_t>(i) < s.size() ? s[static_cast<size_t>(i)] : last);
    }
    for (int x = p.x; x < p.x + c.width; ++x) set(x, last);
    if (k + 1 == visible_.size())
      for (int x = p.x + c.width; x <= right_; ++x) set(x, last);
  }
  put(y, left_, line, standard_);
}

void Browse::draw_frame_rows() const {
  int y = top_;
  draw_text_rows(y, heading_rows_, true);
  y += heading_rows_;
  if (heading_sep_row_) draw_separator_row(y, &Column::heading_sep);
  int footing_top = bottom_ - footing_rows_ + 1;
  if (footing_sep_row_) draw_separator_row(footing_top - 1, &Column::footing_sep);
  draw_text_rows(footing_top, footing_rows_, false);
}

void Browse::draw_row(int r) {
  int y = items_top_ + r;
  put(y, left_, SPACE(right_ - left_ + 1), standard_);
  for (size_t k = 1; k < visible_.size(); ++k)
    put(y, visible_[k].sep_x, columns_[visible_[k].column].column_sep, standard_);
  int64_t record = row_rec_[static_cast<size_t>(r)];
  if (record == 0) return;
  int64_t here = RECNO();
  if (record != here) DBGOTO(record);
  // The cells show the table's values, so its code page; the bars are ours.
  for (const Placed& p : visible_) put(y, cell_x(p), cell_text(columns_[p.column]), standard_, true);
  if (record != here) DBGOTO(here);
}

// Draws the next piece that is out of date; false when the grid is complete.
bool Browse::draw_piece() {
  if (frame_dirty_) {
    frame_dirty_ = false;
    draw_frame_rows();
    return true;
  }
  for (int r = 0; r < rows_; ++r) {
    if (dirty_[static_cast<size_t>(r)]) {
      dirty_[static_cast<size_t>(r)] = false;
      draw_row(r);
      return true;
    }
  }
  return false;
}

// Redraws the current cell in `attr`, leaving the cursor on it.
void Browse::highlight(Attr attr) {
  if (rows_ == 0 || visible_.empty()) return;
  const Placed& p = visible_[static_cast<size_t>(slot_of_current())];
  int y = items_top_ + row_pos_;
  int x = cell_x(p);
  put(y, x, cell_text(columns_[p.column]), attr, true);
  SETPOS(y, std::clamp(x, left_, std::max(right_, left_)));
}

// ---------------------------------------------------------------- rows and records

// Lays the rows out around the current record, which stays on `wanted_row` if
// enough records precede it; with `fill`, rows left empty at the bottom are
// taken up by earlier records when there are any.
void Browse::rebuild(int wanted_row, bool fill) {
  std::fill(row_rec_.begin(), row_rec_.end(), 0);
  std::fill(dirty_.begin(), dirty_.end(), true);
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

// A current record that is now hidden gives way to the next visible one (or
// the last, at the end); then every row is drawn again around it.
void Browse::full_refresh() {
  if (SET_DELETED() && !Eof() && DELETED()) {
    DBSKIP(1);
    if (Eof()) DBGOBOTTOM();
  }
  rebuild(row_pos_, false);
  frame_dirty_ = true;
}

// The end-of-table position is no item: stand on the last one if there is any.
void Browse::leave_end_position() {
  if (Eof()) DBGOBOTTOM();
}

void Browse::down() {
  int64_t here = RECNO();
  DBSKIP(1);
  if (Eof()) {
    DBGOTO(here);
    hit_bottom_ = true;
    return;
  }
  int64_t now = RECNO();
  size_t next = static_cast<size_t>(row_pos_ + 1);
  if (next < row_rec_.size() && row_rec_[next] == now) {
    ++row_pos_;
  } else if (rows_ > 0 && next == row_rec_.size() && row_rec_[next - 1] == here) {
    row_rec_.erase(row_rec_.begin());
    row_rec_.push_back(now);
    mark_all();
    frame_dirty_ = false;
  } else {
    rebuild(row_pos_ + 1, false);
  }
}

void Browse::up() {
  int64_t here = RECNO();
  DBSKIP(-1);
  if (Bof()) {
    DBGOTO(here);
    hit_top_ = true;
    return;
  }
  int64_t now = RECNO();
  if (row_pos_ > 0 && row_rec_[static_cast<size_t>(row_pos_ - 1)] == now) {
    --row_pos_;
  } else if (rows_ > 0 && row_pos_ == 0 && row_rec_[0] == here) {
    row_rec_.pop_back();
    row_rec_.insert(row_rec_.begin(), now);
    mark_all();
    frame_dirty_ = false;
  } else {
    rebuild(row_pos_ - 1, false);
  }
}

void Browse::page_down() {
  int64_t here = RECNO(), reached = here;
  int moved = 0;
  for (int i = 0; i < std::max(rows_, 1); ++i) {
    DBSKIP(1);
    if (Eof()) break;
    reached = RECNO();
    ++moved;
  }
  DBGOTO(reached);
  if (moved == 0) {
    hit_bottom_ = true;
    return;
  }
  rebuild(row_pos_, true);
}

void Browse::page_up() {
  int64_t here = RECNO(), reached = here;
  int moved = 0;
  for (int i = 0; i < std::max(rows_, 1); ++i) {
    DBSKIP(-1);
    if (Bof()) break;
    reached = RECNO();
    ++moved;
  }
  DBGOTO(reached);
  if (moved == 0) {
    hit_top_ = true;
    return;
  }
  rebuild(row_pos_, true);
}

// Handles a navigation key; false for any other key.
bool Browse::navigate(int k) {
  switch (k) {
    case key::kDown:
    case key::kUp:
    case key::kPgDn:
    case key::kPgUp:
    case key::kCtrlPgUp:
    case key::kCtrlPgDn:
      hit_top_ = hit_bottom_ = false;
      move_in_rows(k);
      return true;
    case key::kRight:
    case key::kLeft:
    case key::kHome:
    case key::kEnd:
    case key::kCtrlHome:
    case key::kCtrlEnd:
    case key::kCtrlLeft:
    case key::kCtrlRight:
      hit_top_ = hit_bottom_ = false;
      move_in_columns(k);
      return true;
    default:
      return false;
  }
}

// Down, Up, PgDn, PgUp, Ctrl+PgUp, Ctrl+PgDn: another record becomes current.
void Browse::move_in_rows(int k) {
  switch (k) {
    case key::kDown:
      return down();
    case key::kUp:
      return up();
    case key::kPgDn:
      return page_down();
    case key::kPgUp:
      return page_up();
    case key::kCtrlPgUp:
      DBGOTOP();
      return rebuild(0, true);
    case key::kCtrlPgDn:
      DBGOBOTTOM();
      return rebuild(rows_ - 1, true);
  }
}

// Right, Left, Home, End, Ctrl+Home, Ctrl+End: another column becomes current;
// Ctrl+Left, Ctrl+Right: the view moves by one column.
void Browse::move_in_columns(int k) {
  const size_t last = columns_.size() - 1;
  switch (k) {
    case key::kRight:
      if (current_ < last) ++current_;
      return keep_visible();
    case key::kLeft:
      if (current_ > 0) --current_;
      return keep_visible();
    case key::kHome:
      current_ = visible_.front().column;
      return;
    case key::kEnd:
      current_ = visible_.back().column;
      return;
    case key::kCtrlHome:
      current_ = 0;
      return keep_visible();
    case key::kCtrlEnd:
      current_ = last;
      return keep_visible();
    case key::kCtrlLeft:
      return scroll_columns(-1);
    case key::kCtrlRight:
      return scroll_columns(+1);
  }
}

// Moves the view one column left (-1) or right (+1) when there is one to show;
// the highlight keeps its place on screen.
void Browse::scroll_columns(int direction) {
  const size_t slot = static_cast<size_t>(slot_of_current());
  if (direction < 0) {
    if (first_ == 0) return;
    --first_;
    fit();
  } else {
    const size_t shown = visible_.back().column;
    if (shown == columns_.size() - 1) return;
    while (visible_.back().column == shown) {
      ++first_;
      fit();
    }
  }
  current_ = visible_[std::min(slot, visible_.size() - 1)].column;
  mark_all();
}

// ---------------------------------------------------------------- the user function

int Browse::idle_mode() const {
  if (Eof()) return kDbeditEmpty;
  if (hit_bottom_) return kDbeditHitBottom;
  if (hit_top_) return kDbeditHitTop;
  return kDbeditIdle;
}

// Calls the user function and acts on its result; false when the browse is to end.
bool Browse::call(int mode) {
  hit_top_ = hit_bottom_ = false;
  int64_t before = RECNO();
  int result = kDbeditGoOn;
  if (user_function_.empty()) {
    int k = LASTKEY();
    if (mode == kDbeditKey && (k == key::kEsc || k == key::kEnter)) result = kDbeditStop;
  } else {
    Value answer = call_routine(user_function_, {Value(mode), Value(static_cast<int>(current_ + 1))});
    if (answer.is_number() && answer.num() >= 0 && answer.num() <= 2) result = static_cast<int>(answer.num());
  }
  if (!USED()) {  // the user function closed the table: nothing is left to show
    table_lost_ = true;
    return false;
  }
  leave_end_position();
  if (result == kDbeditStop) return false;
  refresh_asked_ = result != kDbeditGoOn || RECNO() != before;
  if (refresh_asked_) {
    full_refresh();
  } else if (rows_ > 0) {
    dirty_[static_cast<size_t>(row_pos_)] = true;
  }
  return true;
}

int Browse::wait_key() {
  SETCURSOR(kCursorNone);
  highlight(enhanced_);
  int k = 0;
  while (k == 0) {
    k = INKEY(0);                                          // a queued character 0 is no key
    if (k == 0 && !console().terminal) throw InputLost();  // nothing could ever arrive
  }
  highlight(standard_);
  return k;
}

void Browse::help() const {
  if (find_routine("HELP")) call_routine("HELP", {Value("DBEDIT"), Value(0), Value("")});
}

// ---------------------------------------------------------------- the loop

// Each turn: the rows are drawn piece by piece while no key is waiting. With
// none, the user function hears that the browse is idle (unless a key's call
// has just run), the rows are completed, and a refresh it asked for is shown
// and heard of again before a key is awaited. A navigation key moves the
// browse; any other key goes to the user function.
bool Browse::run() {
  standard_ = console().colors[kStandard];
  enhanced_ = console().colors[kEnhanced];
  leave_end_position();
  measure();
  fit();
  rebuild(0, true);

  bool after_key_call = false;  // the last turn ended with a key's call
  for (;;) {
    int k = draw_while_no_key();
    if (k == 0) {
      if (!after_key_call && !call(idle_mode())) return !table_lost_;
      after_key_call = false;
      complete();
      if (refresh_asked_) continue;
      k = wait_key();
      if (k == key::kF1) {
        help();
        continue;
      }
    }
    after_key_call = false;
    if (navigate(k)) continue;
    if (!call(kDbeditKey)) return !table_lost_;
    after_key_call = true;
  }
}

// Puts the cursor shape back however the browse ends.
struct CursorShapeKeeper {
  int shape = SETCURSOR(kCursorNone);
  ~CursorShapeKeeper() { SETCURSOR(shape); }
};

}  // namespace

bool DBEDIT(int top, int left, int bottom, int right, const Value& columns, std::string_view user_function,
            const Value& pictures, const Value& headings, const Value& heading_separators,
            const Value& column_separators, const Value& footing_separators, const Value& footings,
            std::source_location where) {
  RuntimeCall frame("DBEDIT", where);
  // Output otherwise reaches the terminal only at a key wait, and a browse that
  // returns at once never waits: what the caller drew would never be seen.
  auto nothing_to_browse = [] {
    present();
    return false;
  };
  if (!USED()) return nothing_to_browse();

  std::vector<std::string> expressions;
  if (columns.is_array()) {
    for (const Value& c : *columns.array()) {
      if (!c.is_text() || c.text().empty()) break;
      expressions.push_back(c.text());
    }
  } else {
    for (int i = 1; i <= FCOUNT(); ++i) expressions.push_back(FIELDINFO(i).name);
  }
  if (expressions.empty()) return nothing_to_browse();

  Browse browse(std::max(top, 0), std::max(left, 0), std::min(bottom, MAXROW()), std::min(right, MAXCOL()),
                user_function);
  for (size_t i = 0; i < expressions.size(); ++i) {
    Column c;
    c.expr = Expression::compile(expressions[i]);
    c.picture = column_text(pictures, i);
    c.heading = split_lines(column_text(headings, i));
    c.footing = split_lines(column_text(footings, i));
    c.heading_sep = column_text(heading_separators, i);
    c.column_sep = column_text(column_separators, i);
    if (c.column_sep.empty()) c.column_sep = " ";
    c.footing_sep = column_text(footing_separators, i);
    browse.add_column(std::move(c));
  }
  CursorShapeKeeper cursor;
  return browse.run();
}

}  // namespace rt
