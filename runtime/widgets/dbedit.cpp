// The browse's loop: the grid drawn piece by piece while no key waits, the
// navigation keys moving its window onto the table (dbedit_model.h), and every
// other key and every quiet moment handed to the user function by name.
#include "runtime/widgets/dbedit.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/core/call_stack.h"
#include "runtime/core/names.h"
#include "runtime/core/routines.h"
#include "runtime/table/expression.h"
#include "runtime/table/workarea.h"
#include "runtime/widgets/dbedit_model.h"
#include "runtime/widgets/dbedit_view.h"
#include "runtime/widgets/widget_state.h"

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

class Browse {
 public:
  Browse(DbeditView view, std::string_view user_function)
      : view_(std::move(view)), user_function_(user_function) {}

  // Runs the loop; true when the user function ended it.
  bool run();

 private:
  bool loop(DbeditModel& model);
  // Draws piece by piece until a key is waiting (returned) or all is drawn (0).
  int draw_while_no_key(DbeditModel& model) const {
    for (;;) {
      if (int k = INKEY(); k != 0 || !view_.draw_piece(model)) return k;
    }
  }
  DbeditMode idle_mode(const DbeditModel& model) const;
  bool call(DbeditModel& model, DbeditMode mode);
  DbeditResult answer(DbeditMode mode, int column) const;
  int wait_key(const DbeditModel& model) const;
  void help() const;

  DbeditView view_;
  std::string user_function_;
  bool table_lost_ = false;
  // The last call of the user function asked for a full refresh: the rows are
  // redrawn and the function is called idle again before a key is awaited.
  bool refresh_asked_ = false;
};

DbeditMode Browse::idle_mode(const DbeditModel& model) const {
  if (Eof()) return kDbeditEmpty;
  if (model.rows.hit_bottom()) return kDbeditHitBottom;
  if (model.rows.hit_top()) return kDbeditHitTop;
  return kDbeditIdle;
}

// What the user function answers; without one, Esc and Enter end the browse.
DbeditResult Browse::answer(DbeditMode mode, int column) const {
  auto& functions = widget_state().dbedit_functions;
  if (user_function_.empty()) {
    int k = LASTKEY();
    return mode == kDbeditKey && (k == key::kEsc || k == key::kEnter) ? kDbeditStop : kDbeditGoOn;
  }
  if (auto f = functions.find(canonical_name(user_function_)); f != functions.end()) {
    // A copy: the function may define browse functions anew, this one among them.
    DbeditFunction function = f->second;
    return function(mode, column);
  }
  Value answer = call_routine(user_function_, {Value(mode), Value(column)});
  if (answer.is_number() && answer.num() >= 0 && answer.num() <= 2)
    return static_cast<DbeditResult>(static_cast<int>(answer.num()));
  return kDbeditGoOn;
}

// Calls the user function and acts on its result; false when the browse is to end.
bool Browse::call(DbeditModel& model, DbeditMode mode) {
  model.rows.forget_hits();
  int64_t before = RECNO();
  DbeditResult result = answer(mode, static_cast<int>(model.columns.current() + 1));
  if (!USED()) {  // the user function closed the table: nothing is left to show
    table_lost_ = true;
    return false;
  }
  RowWindow::leave_end_position();
  if (result == kDbeditStop) return false;
  refresh_asked_ = result != kDbeditGoOn || RECNO() != before;
  if (refresh_asked_) {
    model.refresh();
  } else {
    model.rows.mark_current();
  }
  return true;
}

int Browse::wait_key(const DbeditModel& model) const {
  SETCURSOR(kCursorNone);
  view_.highlight(model, true);
  int k = 0;
  while (k == 0) {
    k = INKEY(0);                                          // a queued character 0 is no key
    if (k == 0 && !console().terminal) throw InputLost();  // nothing could ever arrive
  }
  view_.highlight(model, false);
  return k;
}

void Browse::help() const {
  if (find_routine("HELP")) call_routine("HELP", {Value("DBEDIT"), Value(0), Value("")});
}

bool Browse::run() {
  view_.set_colours(console().colors[kStandard], console().colors[kEnhanced]);
  RowWindow::leave_end_position();
  view_.measure();
  DbeditModel model{RowWindow(view_.item_rows()), view_.column_window()};
  model.rows.show_from_top();
  return loop(model);
}

// Each turn: the rows are drawn piece by piece while no key is waiting. With
// none, the user function hears that the browse is idle (unless a key's call
// has just run), the rows are completed, and a refresh it asked for is shown
// and heard of again before a key is awaited. A navigation key moves the
// browse; any other key goes to the user function.
bool Browse::loop(DbeditModel& model) {
  bool after_key_call = false;  // the last turn ended with a key's call
  for (;;) {
    int k = draw_while_no_key(model);
    if (k == 0) {
      if (!after_key_call && !call(model, idle_mode(model))) return !table_lost_;
      after_key_call = false;
      while (view_.draw_piece(model)) {
      }
      if (refresh_asked_) continue;
      k = wait_key(model);
      if (k == key::kF1) {
        help();
        continue;
      }
    }
    after_key_call = false;
    if (model.navigate(k)) continue;
    if (!call(model, kDbeditKey)) return !table_lost_;
    after_key_call = true;
  }
}

// Puts the cursor shape back however the browse ends.
struct CursorShapeKeeper {
  int shape = SETCURSOR(kCursorNone);
  ~CursorShapeKeeper() { SETCURSOR(shape); }
};

}  // namespace

void define_dbedit_function(std::string_view name, DbeditFunction function) {
  widget_state().dbedit_functions[canonical_name(name)] = std::move(function);
}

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

  DbeditView view(std::max(top, 0), std::max(left, 0), std::min(bottom, MAXROW()), std::min(right, MAXCOL()));
  for (size_t i = 0; i < expressions.size(); ++i) {
    DbeditColumn c;
    c.expr = Expression::compile(expressions[i]);
    c.picture = column_text(pictures, i);
    c.heading = split_lines(column_text(headings, i));
    c.footing = split_lines(column_text(footings, i));
    c.heading_sep = column_text(heading_separators, i);
    c.column_sep = column_text(column_separators, i);
    if (c.column_sep.empty()) c.column_sep = " ";
    c.footing_sep = column_text(footing_separators, i);
    view.add_column(std::move(c));
  }
  CursorShapeKeeper cursor;
  return Browse(std::move(view), user_function).run();
}

}  // namespace rt
