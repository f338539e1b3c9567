// Input fields and their edit buffers. A field's template has one character
// per buffer position; the user types only into its digit/character positions,
// and the cursor skips the rest (the point and thousands marks of a number).

#include "runtime/widgets/get.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "runtime/console/console.h"
#include "runtime/core/variables.h"
#include "runtime/table/workarea.h"
#include "runtime/text/number_text.h"
#include "runtime/text/picture.h"

namespace rt {

namespace {

// Runs one input field: its value is read through a binding, shown through a picture and, while
// the field has the focus, edited in a buffer. load_buffer() prepares the template mask_, the text
// buffer_ and edit_, the list of buffer positions open to typing. The cursor cur_ is an index into
// edit_, not into the buffer, so moving and deleting step over the marks. run_ groups those
// positions into the stretches within which characters shift. Typing changes the buffer alone;
// assign() turns it into a value and stores it, which kill_focus() does not do.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_text_position(char m) { return std::string_view("9#AaNnXx!LlYy").find(m) != std::string_view::npos; }
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The template of a number edited without picture: as wide as its display.
std::string number_mask(const Number& n) {
  int width = static_cast<int>(number_display(n).size());
  if (n.decimals <= 0) return std::string(static_cast<size_t>(width), '9');
  // One place goes to the point: a display 8 wide with 2 decimals gives "99999.99".
  int integer = std::max(width - n.decimals - 1, 0);
  std::string decimals(static_cast<size_t>(n.decimals), '9');
  return std::string(static_cast<size_t>(integer), '9') + '.' + decimals;
}

// "@!" among the picture's functions (the letters after "@" up to a blank).
bool has_upper_function(std::string_view picture) {
  if (picture.empty() || picture[0] != '@') return false;
  // A "!" after the blank belongs to the template and does not count: "@R !!!" gives false.
  std::string_view functions = picture.substr(0, picture.find(' '));
  return functions.find('!') != std::string_view::npos;
}

}  // namespace

Get::Get(int row, int col, std::string name, Binding binding, std::string picture, Condition valid,
         Condition when, Attr unselected, Attr enhanced)
    : row_(row),
      col_(col),
      name_(std::move(name)),
      binding_(std::move(binding)),
      picture_(std::move(picture)),
      valid_(std::move(valid)),
      when_(std::move(when)),
      unselected_(unselected),
      enhanced_(enhanced) {}

std::string Get::shown() const {
  Value value = current();
  std::string text = TRANSFORM(value, picture_);
  // A text field is as wide as its template, also over a shorter text.
  size_t width = parse_picture(picture_).mask.size();
  if (value.is_text() && text.size() < width) text.resize(width, ' ');
  return text;
}

void Get::display() {
  Console& con = console();
  // A text variable holds a table's text (the forms store it into a field), so
  // it shows in the table's code page, as the browse shows the field.
  if (focus_) {
    con.screen.write(row_, col_, buffer_, enhanced_, kind_ == Kind::kText ? Glyphs::kTable : Glyphs::kScreen);
    SETPOS(row_, col_ + pos());
    return;
  }
  std::string text = shown();
  con.screen.write(row_, col_, text, unselected_, current().is_text() ? Glyphs::kTable : Glyphs::kScreen);
  SETPOS(row_, std::min(col_ + static_cast<int>(text.size()), con.screen.cols()));
}

int Get::pos() const { return edit_.empty() ? 0 : static_cast<int>(edit_[cur_]); }

// Reads the variable afresh, so entering the field and undo() start from the stored value.
// original_ keeps that value for buffer_value().
void Get::load_buffer() {
  original_ = current();
  Picture picture = parse_picture(picture_);
  upper_ = has_upper_function(picture_);
  changed_ = typed_out_ = clear_ = false;
  cur_ = 0;
  if (original_.is_number()) {
    kind_ = Kind::kNumber;
    // A picture without digit positions leaves nowhere to type, so the template is then made from
    // the number's own display.
    bool has_digits = number_template(picture.mask).positions > 0;
    mask_ = has_digits ? picture.mask : number_mask(original_.number());
    // Formatted with the mask alone, so that buffer and mask correspond position by position.
    buffer_ = format_number(original_.num(), Picture{false, false, mask_});
    clear_ = true;
  } else if (original_.is_text()) {
    kind_ = Kind::kText;
    const std::string& text = original_.text();
    mask_ = picture.mask.empty() ? std::string(text.size(), 'X') : picture.mask;
    buffer_ = picture.mask.empty() ? text : TRANSFORM(original_, mask_);
    // The buffer is never shorter than the mask. Where it is longer, the loop below leaves the
    // excess closed to typing.
    buffer_.resize(std::max(buffer_.size(), mask_.size()), ' ');
    if (upper_)
      for (char& c : buffer_) c = upper(c);
  } else {
    // Dates and logicals are shown but not typed into.
    kind_ = Kind::kOther;
    buffer_ = shown();
    mask_ = std::string(buffer_.size(), ' ');
  }

  edit_.clear();
  run_.clear();
  int run = 0;
  for (size_t i = 0; i < mask_.size() && i < buffer_.size(); ++i) {
    bool editable = kind_ == Kind::kNumber ? is_digit_position(mask_[i])
                    : kind_ == Kind::kText ? is_text_position(mask_[i])
                                           : false;
    if (!editable) continue;
    // In a number with the mask "9,999.99", positions 0, 2, 3 and 4 form run 0, and 6 and 7 run 1,
    // as the comma does not break a run. In a text with "99/99", the slash does: 0 and 1 are run
    // 0, 3 and 4 run 1.
    if (!edit_.empty()) {
      size_t previous = edit_.back();
      // Deletions close up a number's integer or decimal part, or a text's
      // stretch between two template literals.
      bool breaks = kind_ == Kind::kNumber ? mask_.find('.', previous) < i : i != previous + 1;
      if (breaks) ++run;
    }
    edit_.push_back(i);
    run_.push_back(run);
  }
}

void Get::set_focus() {
  // The buffer has to be loaded before display(), which draws it once focus_ is set.
  load_buffer();
  focus_ = true;
  display();
}

void Get::kill_focus() {
  // With the focus off, display() reads the variable again, so typing that was not assigned
  // disappears from the screen.
  focus_ = false;
  display();
}

bool Get::minus_typed() const {
  // A minus anywhere makes the number negative, also one that formatting put
  // on a thousands mark.
  for (size_t i = 0; i < buffer_.size() && i < mask_.size(); ++i)
    if (buffer_[i] == '-' && mask_[i] != '-') return true;
  return false;
}

Value Get::buffer_value() const {
  if (kind_ == Kind::kText) {
    std::string text = buffer_;
    const std::string& before = original_.text();
    // Text beyond the buffer is kept: a value of 10 characters edited in a buffer of 4 keeps its
    // last 6.
    if (before.size() > text.size()) text += before.substr(text.size());
    return text;
  }
  // A date or logical gives back the value read on entering.
  if (kind_ != Kind::kNumber) return original_;

  // Digits are gathered on either side of the point and the marks left out: "1,234.50" gives
  // "1234" and "50", parsed as 1234.50. Without a point in the mask, all digits are integer ones.
  size_t point = mask_.find('.');
  std::string integer, fraction;
  for (size_t i = 0; i < buffer_.size() && i < mask_.size(); ++i) {
    if (!is_digit(buffer_[i]) || !is_digit_position(mask_[i])) continue;
    (point != std::string::npos && i > point ? fraction : integer) += buffer_[i];
  }
  double value = parse_number(integer + (fraction.empty() ? "" : "." + fraction));
  // The digit filter above drops the sign, so it is applied here.
  if (minus_typed()) value = -value;
  if (value == 0) value = 0;  // no negative zero

  // The value keeps its display size when it still fits it.
  const Number& before = original_.number();
  if (before.width > 0 && number_text(value, before.width, before.decimals)) {
    return Number{value, before.width, before.decimals};
  }
  // Otherwise the width stays 0 and the decimals are the template's.
  return Number{value, 0, number_template(mask_).decimals};
}

void Get::assign() { binding_.put(buffer_value()); }

void Get::undo() {
  // Reloading also puts the cursor on the first position, resets changed_ and, for a number, lets
  // the next digit replace the whole again.
  load_buffer();
  if (focus_) display();
}

// mask_index is a buffer position, that is a value from edit_, not an index into it.
bool Get::accepts(size_t mask_index, char c) const {
  unsigned char u = static_cast<unsigned char>(c);
  // A sign is taken at any position of a number; minus_typed() finds it later wherever it stands.
  // The point is refused here, and to_decimals() does the move past it.
  if (kind_ == Kind::kNumber) return is_digit(c) || c == '+' || c == '-';
  switch (mask_[mask_index]) {
    case '9':
      return is_digit(c);
    case '#':
      return is_digit(c) || c == ' ' || c == '+' || c == '-';
    case 'A':
    case 'a':
      return std::isalpha(u) != 0;
    case 'N':
    case 'n':
      return std::isalnum(u) != 0;
    case 'L':
    case 'l':
      return std::string_view("TFYNtfyn").find(c) != std::string_view::npos;
    case 'Y':
    case 'y':
      return std::string_view("YNyn").find(c) != std::string_view::npos;
    default:
      return true;
  }
}

char Get::adjust(size_t mask_index, char c) const {
  char m = mask_[mask_index];
  if (upper_ || m == '!' || m == 'L' || m == 'l' || m == 'Y' || m == 'y') return upper(c);
  return c;
}

void Get::fix_marks() {
  if (kind_ != Kind::kNumber) return;
  // A thousands mark shows only after a digit, as a formatted number has it;
  // a sign that formatting moved onto a mark stays while a digit follows it.
  for (size_t i = 0; i < mask_.size() && i < buffer_.size(); ++i) {
    if (mask_[i] != ',') continue;
    bool after_digit = i > 0 && is_digit(buffer_[i - 1]);
    bool sign_kept = buffer_[i] == '-' && i + 1 < buffer_.size() && is_digit(buffer_[i + 1]);
    // With the mask "9,999", a buffer of " ,234" becomes "  234".
    buffer_[i] = after_digit ? ',' : sign_kept ? '-' : ' ';
  }
}

size_t Get::run_end(size_t at) const {
  size_t j = at;
  while (j < edit_.size() && run_[j] == run_[at]) ++j;
  return j;
}

size_t Get::run_begin(size_t at) const {
  size_t j = at;
  while (j > 0 && run_[j - 1] == run_[at]) --j;
  return j;
}

// Only the run of `at` closes up, and blanks come in at its end: removing 2 at index 1 of "ABCDE"
// leaves "ADE  ". A count that reaches past the run blanks the rest of it and leaves the next run
// alone.
void Get::remove(size_t at, size_t count) {
  // Also covers a field with no positions to type into, so backspace() and del() need no test of
  // their own.
  if (count == 0 || at >= edit_.size()) return;
  std::string before = buffer_;
  size_t end = run_end(at);
  for (size_t j = at; j < end; ++j) {
    size_t from = j + count;
    buffer_[edit_[j]] = from < end ? buffer_[edit_[from]] : ' ';
  }
  fix_marks();
  // Deleting blanks leaves the buffer equal and does not count as a change.
  if (buffer_ != before) changed_ = true;
}

void Get::type(char c, bool insert) {
  typed_out_ = false;
  if (edit_.empty() || kind_ == Kind::kOther) return;
  // Tested before the clearing below, so a refused character does not wipe the number.
  if (!accepts(edit_[cur_], c)) return;
  if (clear_) {
    for (size_t i : edit_) buffer_[i] = ' ';
    cur_ = 0;
    clear_ = false;
  }
  c = adjust(edit_[cur_], c);
  if (insert) {
    // Works from the run's end backwards, so each character is copied before it is overwritten.
    // The run's last one is lost: X inserted at index 1 of "ABCD" gives "AXBC".
    for (size_t j = run_end(cur_) - 1; j > cur_; --j) buffer_[edit_[j]] = buffer_[edit_[j - 1]];
  }
  buffer_[edit_[cur_]] = c;
  changed_ = true;
  if (cur_ + 1 < edit_.size()) {
    ++cur_;
  } else {
    // The cursor stays on the last position, and typed_out_ tells the read that the field is full.
    typed_out_ = true;
  }
  fix_marks();
}

void Get::to_decimals() {
  if (kind_ != Kind::kNumber) return;
  size_t point = mask_.find('.');
  if (point == std::string::npos) return;
  auto first = std::find_if(edit_.begin(), edit_.end(), [&](size_t i) { return i > point; });
  if (first == edit_.end()) return;
  // Without this, the first decimal typed would blank the integer part.
  clear_ = false;

  // The integer part typed so far is formatted into place.
  Value value = buffer_value();
  std::string formatted = format_number(value.num(), Picture{false, false, mask_});
  if (minus_typed() && formatted.find('-') == std::string::npos) {
    // -0: keep the sign in front of the zero, so the decimals typed next are negative.
    size_t digit = formatted.find_first_not_of(' ');
    if (digit != std::string::npos && digit > 0 && is_digit_position(mask_[digit - 1]))
      formatted[digit - 1] = '-';
  }
  if (formatted != buffer_) {
    buffer_ = formatted;
    changed_ = true;
  }
  cur_ = static_cast<size_t>(first - edit_.begin());
}

void Get::left() {
  // Notes the cursor and the buffer now and compares them on leaving the scope, so in each key's
  // method it has to stand before any change.
  EditingKey editing(*this);
  if (cur_ > 0) --cur_;
}

void Get::right() {
  EditingKey editing(*this);
  if (cur_ + 1 < edit_.size()) ++cur_;
}

void Get::home() {
  EditingKey editing(*this);
  cur_ = 0;
}

void Get::end() {
  EditingKey editing(*this);
  if (edit_.empty()) return;
  size_t last = edit_.size();
  while (last > 0 && buffer_[edit_[last - 1]] == ' ') --last;
  // Goes just after the last character that is not blank: index 2 for "AB" in five positions, and
  // the last position when the field is full.
  cur_ = std::min(last, edit_.size() - 1);
}

void Get::word_left() {
  EditingKey editing(*this);
  // Blanks to the left are skipped first, then the word: in "ONE TWO", index 5 goes to 4, and from
  // there to 0.
  size_t j = cur_;
  while (j > 0 && buffer_[edit_[j - 1]] == ' ') --j;
  while (j > 0 && buffer_[edit_[j - 1]] != ' ') --j;
  cur_ = j;
}

void Get::word_right() {
  EditingKey editing(*this);
  if (edit_.empty()) return;
  size_t j = cur_;
  while (j < edit_.size() && buffer_[edit_[j]] != ' ') ++j;
  while (j < edit_.size() && buffer_[edit_[j]] == ' ') ++j;
  // When no further word follows, the cursor goes to the last position.
  cur_ = std::min(j, edit_.size() - 1);
}

void Get::backspace() {
  EditingKey editing(*this);
  if (cur_ == 0) return;
  // Stepping back first makes remove() work in the deleted character's run, which may lie before a
  // template literal.
  --cur_;
  remove(cur_, 1);
}

void Get::del() {
  EditingKey editing(*this);
  remove(cur_, 1);
}

void Get::del_word_right() {
  EditingKey editing(*this);
  if (edit_.empty()) return;
  // The search stops at the end of the run, so characters behind a template literal stay. The
  // blanks after the word go with it: "ONE TWO" from index 0 becomes "TWO" and blanks.
  size_t end = run_end(cur_), j = cur_;
  while (j < end && buffer_[edit_[j]] != ' ') ++j;
  while (j < end && buffer_[edit_[j]] == ' ') ++j;
  remove(cur_, j - cur_);
}

void Get::del_word_left() {
  EditingKey editing(*this);
  if (edit_.empty()) return;
  size_t begin = run_begin(cur_), j = cur_;
  while (j > begin && buffer_[edit_[j - 1]] == ' ') --j;
  while (j > begin && buffer_[edit_[j - 1]] != ' ') --j;
  // Counted before cur_ moves, as it needs the old cursor.
  size_t count = cur_ - j;
  cur_ = j;
  remove(j, count);
}

void Get::del_end() {
  EditingKey editing(*this);
  std::string before = buffer_;
  // Blanks every position up to the field's end, across runs, so a number loses its decimals too.
  for (size_t j = cur_; j < edit_.size(); ++j) buffer_[edit_[j]] = ' ';
  fix_marks();
  if (buffer_ != before) changed_ = true;
}

std::shared_ptr<Get> GET([[maybe_unused]] const Value& access, std::string_view variable,
                         const Value& picture, std::function<bool()> valid, std::function<bool()> when) {
  Console& con = console();
  std::string name(variable);
  Get::Binding binding;
  // 0 stands for no table in use or no field of that name, and the name is then taken as a
  // variable.
  int field = USED() ? FIELDPOS(name) : 0;
  if (field > 0) {
    // Captures the field's number, found once here, whereas the variable binding below looks up
    // its name at each access.
    binding.get = [field] { return FIELDGET(field); };
    binding.put = [field](const Value& v) { FIELDPUT(field, v); };
  } else {
    // The rt:: is needed because the parameter `variable` hides the function of that name.
    binding.get = [name] { return rt::variable(name); };
    binding.put = [name](const Value& v) { assign(name, v); };
  }
  return std::make_shared<Get>(con.screen.cursor.row, con.screen.cursor.col, name, std::move(binding),
                               picture.is_text() ? picture.text() : std::string(), std::move(valid),
                               std::move(when), con.colors[kUnselected], con.colors[kEnhanced]);
}

}  // namespace rt
