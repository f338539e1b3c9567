// The message box. Its layout is computed once from the screen size, the message
// lines and the buttons; only the button row is redrawn while the user chooses.
// The cells under the box are kept aside and put back however the box ends.
#include "runtime/widgets/alert.h"

#include <algorithm>
#include <cctype>

#include "runtime/console/colors.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/core/call_stack.h"
#include "runtime/widgets/dispbox.h"

namespace rt {

namespace {

constexpr Attr kBoxDefault = make_attr(15, 4);       // "W+/R"
constexpr Attr kSelectedDefault = make_attr(15, 1);  // "W+/B"

// Rounds down for negative `a` as well, where plain division rounds toward zero: -3 by 2 gives -2.
// Offsets turn negative when the box is larger than the screen. `b` must be positive.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

int length(std::string_view s) { return static_cast<int>(s.size()); }

// Cuts one line (no ";" in it) into the pieces the box shows.
void break_line(std::string_view line, int preferred, int widest, std::vector<std::string>& out) {
  // Breaks at the last blank that keeps a piece within `preferred`; failing that, at the first
  // later blank up to `widest`. A line with neither stays whole if it fits `widest` and is cut
  // there otherwise.
  while (length(line) > preferred) {
    size_t cut = line.rfind(' ', static_cast<size_t>(preferred));
    if (cut == std::string_view::npos) {
      cut = line.find(' ');
      if (cut != std::string_view::npos && static_cast<int>(cut) > widest) cut = std::string_view::npos;
    }
    if (cut == std::string_view::npos) {
      if (length(line) <= widest) break;
      out.emplace_back(line.substr(0, static_cast<size_t>(widest)));
      // lay_out passes a `widest` of at least 1, so this cut shortens the line and the loop ends.
      line.remove_prefix(static_cast<size_t>(widest));
    } else {
      out.emplace_back(line.substr(0, cut));
      line.remove_prefix(cut + 1);  // the blank at the break goes
    }
  }
  // Reached with an empty line too, so two semicolons in a row give an empty line in the box.
  out.emplace_back(line);
}

// Edges are inclusive screen positions; `inner` is the content width, with a frame column and a
// blank on both sides of it.
struct Layout {
  std::vector<std::string> lines;
  std::vector<std::string> buttons;
  std::vector<int> button_col;  // column of each button's leading blank
  int top = 0, left = 0, bottom = 0, right = 0;
  int inner = 0;
};

Layout lay_out(std::string_view message, const std::vector<std::string>& buttons, int width, int height) {
  Layout box;
  const int widest = std::max(width - 4, 1);
  const int preferred = std::max(3 * (width - 4) / 4, 1);

  size_t start = 0;
  for (;;) {
    size_t semi = message.find(';', start);
    break_line(message.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start),
               preferred, widest, box.lines);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  // Two frame rows, a blank row and the button row take four: a 25-row screen holds 21 lines, and
  // further lines are dropped.
  const size_t max_lines = static_cast<size_t>(std::max(height - 4, 1));
  if (box.lines.size() > max_lines) box.lines.resize(max_lines);

  int text_width = 0;
  for (const std::string& l : box.lines) text_width = std::max(text_width, length(l));
  if (box.lines.size() == 1 && text_width < preferred) text_width = std::min(text_width + 4, preferred);

  // Empty buttons must go because button_for_char reads a first character; the position ALERT
  // returns counts those kept.
  for (const std::string& b : buttons)
    if (!b.empty()) box.buttons.push_back(b);
  if (box.buttons.empty()) box.buttons.emplace_back("Ok");
  int button_width = 0;
  // Four more than the text: a blank on both sides and a gap of two before the next button.
  for (const std::string& b : box.buttons) button_width += length(b) + 4;
  button_width = std::min(button_width, widest);

  box.inner = std::max(text_width, button_width);
  const int lines = static_cast<int>(box.lines.size());
  // `Saved` with Ok on 80 by 25: `inner` is 9, top 10, left 33, bottom 14, right 45, and the
  // button's leading blank is at column 37.
  box.top = floor_div(height - lines - 4, 2);
  box.left = floor_div(width - box.inner - 4, 2);
  box.bottom = box.top + lines + 3;
  box.right = box.left + box.inner + 3;

  int col = box.left + 3 + floor_div(box.inner - button_width, 2);
  for (const std::string& b : box.buttons) {
    box.button_col.push_back(col);
    col += length(b) + 4;
  }
  return box;
}

void draw_buttons(const Layout& box, size_t selected, Attr normal, Attr high) {
  for (size_t i = 0; i < box.buttons.size(); ++i)
    DISPOUTAT(box.bottom - 1, box.button_col[i], " " + box.buttons[i] + " ", i == selected ? high : normal);
}

// The button chosen by a character key, if any.
std::optional<size_t> button_for_char(const Layout& box, int key) {
  // Folding stops at 128, so other bytes must match exactly. When first letters are equal, the
  // leftmost button wins.
  auto fold = [](int c) { return c < 128 ? std::toupper(c) : c; };
  for (size_t i = 0; i < box.buttons.size(); ++i)
    if (fold(static_cast<unsigned char>(box.buttons[i][0])) == fold(key)) return i;
  return std::nullopt;
}

std::optional<size_t> button_at(const Layout& box, int row, int col) {
  if (row != box.bottom - 1) return std::nullopt;
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    // The blanks around the text are drawn with the button but do not take clicks.
    int first = box.button_col[i] + 1;
    if (col >= first && col < first + length(box.buttons[i])) return i;
  }
  return std::nullopt;
}

// Keeps the cells under the box and the cursor, and puts them back on destruction.
class ScreenUnder {
 public:
  ScreenUnder(int top, int left, int bottom, int right)
      : top_(top), left_(left), bottom_(bottom), right_(right) {
    const Screen& s = console().screen;
    cursor_ = s.cursor;
    for (int r = top_; r <= bottom_; ++r)
      for (int c = left_; c <= right_; ++c)
        if (s.contains(r, c)) cells_.push_back(s.at(r, c));
  }
  // Walks the cells in the constructor's order so that the index matches, skipping positions off
  // the screen as it did. As a destructor it covers every return from ALERT.
  ~ScreenUnder() {
    Screen& s = console().screen;
    size_t i = 0;
    for (int r = top_; r <= bottom_; ++r)
      for (int c = left_; c <= right_; ++c)
        if (s.contains(r, c) && i < cells_.size()) s.at(r, c) = cells_[i++];
    s.cursor = cursor_;
  }
  ScreenUnder(const ScreenUnder&) = delete;
  ScreenUnder& operator=(const ScreenUnder&) = delete;

 private:
  int top_, left_, bottom_, right_;
  Cursor cursor_;
  std::vector<Cell> cells_;
};

void parse_colors(std::optional<std::string_view> colors, Attr& normal, Attr& high) {
  normal = kBoxDefault;
  high = kSelectedDefault;
  if (!colors) return;
  size_t comma = colors->find(',');
  // An unreadable box pair leaves both defaults in place, while a missing or unreadable second
  // pair becomes the first one with its colours exchanged.
  std::optional<Attr> box = parse_color_pair(colors->substr(0, comma));
  if (!box) return;
  normal = *box;
  std::optional<Attr> sel;
  if (comma != std::string_view::npos) sel = parse_color_pair(colors->substr(comma + 1));
  high = sel ? *sel : make_attr(attr_bg(*box), attr_fg(*box));
}

}  // namespace

int ALERT(std::string_view message, const std::vector<std::string>& buttons,
          std::optional<std::string_view> colors, std::source_location where) {
  RuntimeCall call("ALERT", where);
  Attr normal, high;
  parse_colors(colors, normal, high);

  const Layout box = lay_out(message, buttons, MAXCOL() + 1, MAXROW() + 1);
  // Must come before the cursor is hidden and the frame drawn, as it saves what is there at this
  // moment.
  ScreenUnder under(box.top, box.left, box.bottom, box.right);
  SETCURSOR(kCursorNone);

  std::string frame(kFrameSingle);
  frame += ' ';
  draw_frame(box.top, box.left, box.bottom, box.right, frame, normal);
  for (size_t k = 0; k < box.lines.size(); ++k) {
    // An odd free column goes to the left of the text.
    int col = box.left + 2 + (box.inner - length(box.lines[k]) + 1) / 2;
    DISPOUTAT(box.top + 1 + static_cast<int>(k), col, box.lines[k], normal);
  }

  size_t selected = 0;
  const size_t count = box.buttons.size();
  for (;;) {
    draw_buttons(box, selected, normal, high);
    const int code = INKEY(0, kInkeyKeyboard | kInkeyMouseLeft);
    switch (code) {
      case 0:
        // A queued 0 is no key; without a terminal no key will ever come.
        if (!console().terminal) return 0;
        break;
      case key::kEnter:
      case key::kSpace:
        return static_cast<int>(selected) + 1;
      case key::kEsc:
        return 0;
      case key::kRight:
      case key::kTab:
        selected = (selected + 1) % count;
        break;
      case key::kLeft:
      case key::kShiftTab:
        // `count` is added first because the unsigned index would wrap below 0: from 0 of three
        // buttons it gives 2.
        selected = (selected + count - 1) % count;
        break;
      case key::kLeftButtonDown:
        // A click off the buttons leaves the box waiting.
        if (auto hit = button_at(box, MROW(), MCOL())) return static_cast<int>(*hit) + 1;
        break;
      default:
        // Leaves out control codes and key codes above a byte; a character that matches no button
        // keeps the box open.
        if (code > 32 && code < 256)
          if (auto hit = button_for_char(box, code)) return static_cast<int>(*hit) + 1;
        break;
    }
  }
}

}  // namespace rt
