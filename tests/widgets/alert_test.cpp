// The message box on the headless terminal: where each box stands cell by cell
// (the expected boxes are written out by hand, not computed by the box's rules),
// which key gives which answer, and that the screen under the box comes back.
#include "runtime/widgets/alert.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "runtime/console/console.h"
#include "runtime/console/headless_terminal.h"
#include "runtime/console/keys.h"
#include "tests/console/console_fixture.h"

namespace rt {
namespace {

// Runs ALERT against a scripted terminal and compares the whole screen, cursor included, with a
// hand-written one. A test queues screen checks and keys on the terminal first and calls ALERT
// last, because ALERT uses up that script at its waits and returns when a button is chosen or Esc
// is pressed. The expected screen comes from with_box, which paints a Box over background(); the
// same background is then compared again to show that the box left nothing behind.
constexpr Attr kBox = make_attr(15, 4);       // W+/R
constexpr Attr kSelected = make_attr(15, 1);  // W+/B

struct Text {
  int row, col;
  std::string text;
};

// Edges are inclusive screen cells and the frame lies on them. Text positions are absolute too,
// not relative to the box, so moving a box means changing each of its positions.
struct Box {
  int top, left, bottom, right;
  std::vector<Text> lines;
  std::vector<Text> buttons;  // each with its blanks; the first is the selected one
};

// The screen before the box: letters in colours no box cell uses, and a cursor.
Screen background() {
  Screen s(25, 80);
  // The letter depends on row and column (7 further per row, modulo 26), so a restore that is
  // shifted by a row or a column shows up as a difference.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      s.at(r, c) = Cell{static_cast<uint8_t>('a' + (r * 7 + c) % 26), make_attr(c % 8, r % 4 + 2)};
  s.cursor = Cursor{5, 7, kCursorInsert};
  return s;
}

// What the screen shows while `box` is up, built from the hand-written positions.
Screen with_box(const Box& box, size_t selected = 0, Attr normal = kBox, Attr high = kSelected) {
  Screen s = background();
  // The eight frame characters run clockwise from the top left corner: 0 corner, 1 top, 2 corner,
  // 3 right, 4 corner, 5 bottom, 6 corner, 7 left.
  const std::string frame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
  for (int r = box.top; r <= box.bottom; ++r)
    for (int c = box.left; c <= box.right; ++c) {
      char ch = ' ';
      bool top = r == box.top, bottom = r == box.bottom, left = c == box.left, right = c == box.right;
      if (top)
        ch = left ? frame[0] : right ? frame[2] : frame[1];
      else if (bottom)
        ch = left ? frame[6] : right ? frame[4] : frame[5];
      else if (left)
        ch = frame[7];
      else if (right)
        ch = frame[3];
      // The frame characters lie above 127, so a signed char would hold them as negative numbers;
      // the cast gives the cell the byte itself.
      s.at(r, c) = Cell{static_cast<uint8_t>(ch), normal};
    }
  for (const Text& t : box.lines) s.write(t.row, t.col, t.text, normal);
  // Buttons go on after the box has been filled, so their own blanks carry the button's colour
  // while the gap between two buttons keeps the box colour.
  for (size_t i = 0; i < box.buttons.size(); ++i)
    s.write(box.buttons[i].row, box.buttons[i].col, box.buttons[i].text, i == selected ? high : normal);
  // The cursor stays at its place in the background and is merely hidden while the box is up.
  s.cursor = Cursor{5, 7, kCursorNone};
  return s;
}

// The first cells where two screens differ, for a readable failure.
std::string differences(const Screen& got, const Screen& want) {
  std::ostringstream out;
  // Both loops stop after eight cells, since a box that is off by one row would otherwise list
  // hundreds.
  int shown = 0;
  for (int r = 0; r < want.rows() && shown < 8; ++r)
    for (int c = 0; c < want.cols() && shown < 8; ++c)
      if (!(got.at(r, c) == want.at(r, c))) {
        // The cell's character is streamed as a character, while the attribute is turned into an
        // int so that it prints as a number.
        out << "(" << r << "," << c << ") got '" << got.at(r, c).ch << "'/" << int(got.at(r, c).attr)
            << " want '" << want.at(r, c).ch << "'/" << int(want.at(r, c).attr) << "\n";
        ++shown;
      }
  if (!(got.cursor == want.cursor))
    out << "cursor " << got.cursor.row << "," << got.cursor.col << " shape " << got.cursor.shape << "\n";
  return out.str();
}

class AlertTest : public ConsoleTest {
 protected:
  // The base set-up has to come first; the background then replaces the console's screen, so each
  // test starts with something under the box to restore.
  void SetUp() override {
    ConsoleTest::SetUp();
    console().screen = background();
  }

  // Checks at the next wait that the presented screen is `want`.
  void expect_screen(Screen want) {
    // The check runs later, inside ALERT, so the lambda keeps its own copy of the expected screen.
    term->check([want](const Screen& got) { EXPECT_EQ(differences(got, want), ""); });
  }
};

// clang-format off
const std::vector<std::string> kSimNao{"SIM", "NAO"};
// The 30 characters of text stand in columns 25 to 54, with the box four cells wider on either
// side. The buttons take 5 + 2 + 5 = 12 cells, centred from (80 - 12) / 2 = 34.
const Box kRemoveOne{10, 21, 14, 58, {{11, 25, "Cuidado !!! - Apagar produto ?"}},
                     {{13, 34, " SIM "}, {13, 41, " NAO "}}};
const Box kRemoveAll{10, 17, 14, 62, {{11, 21, "Cuidado !!! Apagar todos os produtos ?"}},
                     {{13, 34, " SIM "}, {13, 41, " NAO "}}};
// clang-format on

struct GeometryCase {
  const char* name;
  std::string message;
  std::vector<std::string> buttons;
  Box box;
};

// The expected boxes are the text width plus 4 for frame and blanks. A single line is first
// widened by up to 4, but not beyond 57: 30 characters give 30 + 4 + 4 = 38 columns, 55 give 57 +
// 4 = 61, and 60 stay at 60 + 4 = 64. Messages of several lines are not widened, so 50 characters
// give 54.
TEST_F(AlertTest, BoxStandsWhereTheLayoutRulesPutIt) {
  const std::string x50(50, 'x'), y20(20, 'y'), x70(70, 'x'), z80(80, 'z'), a55(55, 'a'), x60(60, 'x');
  std::string tall;
  // Builds "1;2;...;31", which asks for 31 lines where the box has room for 21.
  for (int i = 1; i <= 31; ++i) tall += (i > 1 ? ";" : "") + std::to_string(i);
  std::vector<Text> tall_lines;
  for (int i = 1; i <= 21; ++i) tall_lines.push_back({i, i < 10 ? 40 : 39, std::to_string(i)});

  // clang-format off
  const std::vector<GeometryCase> cases = {
      {"remove one", "Cuidado !!! - Apagar produto ?", kSimNao, kRemoveOne},
      {"remove all", "Cuidado !!! Apagar todos os produtos ?", kSimNao, kRemoveAll},
      {"broken at the last blank within 57", x50 + " " + y20, {},
       {9, 13, 14, 66, {{10, 15, x50}, {11, 30, y20}}, {{13, 38, " Ok "}}}},
      {"first blank within 76 when none within 57", x70 + " yyyyy", {},
       {9, 3, 14, 76, {{10, 5, x70}, {11, 38, "yyyyy"}}, {{13, 38, " Ok "}}}},
      {"cut after 76 without blanks", z80, {},
       {9, 0, 14, 79, {{10, 2, std::string(76, 'z')}, {11, 38, "zzzz"}}, {{13, 38, " Ok "}}}},
      {"no blank within 76 and no longer than 76: one line", x60, {},
       {10, 8, 14, 71, {{11, 10, x60}}, {{13, 38, " Ok "}}}},
      {"two lines from ';' and three buttons",
       "Error DBFNTX/1001  Open error: ITENS.dbf;(DOS Error 2)",
       {"Quit", "Retry", "Default"},
       {9, 18, 14, 61, {{10, 20, "Error DBFNTX/1001  Open error: ITENS.dbf"}, {11, 34, "(DOS Error 2)"}},
        {{13, 27, " Quit "}, {13, 35, " Retry "}, {13, 44, " Default "}}}},
      {"widening stops at 57", a55, {"Ok"}, {10, 9, 14, 69, {{11, 12, a55}}, {{13, 37, " Ok "}}}},
      {"buttons wider than the text, empty texts left out", "Ok?", {"", "Sim", "", "Talvez"},
       {10, 29, 14, 49, {{11, 38, "Ok?"}}, {{13, 32, " Sim "}, {13, 39, " Talvez "}}}},
      {"at most 21 lines", tall, {}, {0, 35, 24, 44, tall_lines, {{23, 38, " Ok "}}}},
  };
  // clang-format on
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh background for each case keeps one failed restore from spoiling the cases after it.
    console().screen = background();
    expect_screen(with_box(c.box));
    // Esc is queued behind the check, so the box is compared while it is still open and is closed
    // afterwards.
    term->keys({key::kEsc});
    EXPECT_EQ(ALERT(c.message, c.buttons), 0);
    EXPECT_TRUE(term->script_done());
    EXPECT_EQ(differences(console().screen, background()), "") << "screen and cursor put back";
  }
}

// Each check is queued ahead of the key that changes the selection, so it sees the box as the
// previous key left it. The second Right wraps from the last button to the first, which is why
// Enter answers 1.
TEST_F(AlertTest, MovingTheSelectionRedrawsTheButtons) {
  expect_screen(with_box(kRemoveOne, 0));
  term->keys({key::kRight});
  expect_screen(with_box(kRemoveOne, 1));
  term->keys({key::kRight});
  expect_screen(with_box(kRemoveOne, 0));
  term->keys({key::kEnter});
  EXPECT_EQ(ALERT("Cuidado !!! - Apagar produto ?", kSimNao), 1);
  EXPECT_TRUE(term->script_done());
}

TEST_F(AlertTest, ColoursPassedReplaceTheDefaults) {
  // These are the attributes of the colour text passed below: W/G is 7 on 2 and GR+/N is 14 on 0.
  const Attr box = make_attr(7, 2), high = make_attr(14, 0);
  const Box b{
      10, 21, 14, 58, {{11, 25, "Cuidado !!! - Apagar produto ?"}}, {{13, 34, " SIM "}, {13, 41, " NAO "}}};
  expect_screen(with_box(b, 0, box, high));
  term->keys({key::kEsc});
  EXPECT_EQ(ALERT("Cuidado !!! - Apagar produto ?", kSimNao, "W/G,GR+/N"), 0);
  // A box colour alone: the selected button shows it inverted.
  expect_screen(with_box(b, 0, box, make_attr(2, 7)));
  term->keys({key::kEsc});
  EXPECT_EQ(ALERT("Cuidado !!! - Apagar produto ?", kSimNao, "W/G"), 0);
}

struct KeyCase {
  const char* name;
  // Fills the terminal's script before ALERT is called; the generic lambdas in the table are
  // turned into this signature.
  std::function<void(HeadlessTerminal&)> script;
  std::string queued;  // KEYBOARD text before the box opens
  int result;
  // What LASTKEY must report afterwards: the key as it was typed, so a small "s" stays 's'
  // although it chooses SIM.
  int last_key;
};

// The buttons are " SIM " from column 34 and " NAO " from column 41 on row 13. The word NAO covers
// columns 42 to 44, so a click at 43 chooses it, while column 41 is its blank and row 12 lies
// above it.
TEST_F(AlertTest, KeysChooseButtons) {
  using namespace key;
  // clang-format off
  const std::vector<KeyCase> cases = {
      {"Enter takes the first", [](auto& t) { t.keys({kEnter}); }, "", 1, kEnter},
      {"Space takes the selected", [](auto& t) { t.keys({kRight, kSpace}); }, "", 2, kSpace},
      {"Esc gives 0", [](auto& t) { t.keys({kEsc}); }, "", 0, kEsc},
      {"small letter", [](auto& t) { t.text("s"); }, "", 1, 's'},
      {"capital letter", [](auto& t) { t.text("N"); }, "", 2, 'N'},
      {"Tab Tab wraps to the first", [](auto& t) { t.keys({kTab, kTab, kEnter}); }, "", 1, kEnter},
      {"Left from the first wraps to the last", [](auto& t) { t.keys({kLeft, kEnter}); }, "", 2, kEnter},
      {"Shift+Tab goes back", [](auto& t) { t.keys({kRight, kShiftTab, kEnter}); }, "", 1, kEnter},
      {"Right", [](auto& t) { t.keys({kRight, kEnter}); }, "", 2, kEnter},
      {"unknown letter and other keys ignored",
       [](auto& t) { t.text("x5").keys({kUp, kF1, kDel, kEnter}); }, "", 1, kEnter},
      {"click on NAO", [](auto& t) { t.click(13, 43); }, "", 2, kLeftButtonDown},
      {"click on the blank beside a text ignored",
       [](auto& t) { t.click(13, 41).click(12, 42).keys({kEnter}); }, "", 1, kEnter},
      {"typed ahead in one burst", [](auto& t) { t.burst({kRight, kEnter}); }, "", 2, kEnter},
      {"queued text, no wait", [](auto&) {}, "n", 2, 'n'},
      {"queued 0 is no key", [](auto& t) { t.keys({kLeft, kEnter}); }, std::string(1, '\0'), 2, kEnter},
  };
  // clang-format on
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new terminal per case starts with an empty script, so keys left over from a failed case
    // cannot answer the next box.
    install_terminal(std::make_unique<HeadlessTerminal>());
    // The fixture's pointer still refers to the terminal just replaced and has to be set again
    // before the script is filled.
    term = static_cast<HeadlessTerminal*>(console().terminal.get());
    console().screen = background();
    c.script(*term);
    // Queued text is read without a wait on the terminal, which is how the "n" case is answered
    // with an empty script.
    if (!c.queued.empty()) KEYBOARD(c.queued);
    EXPECT_EQ(ALERT("Cuidado !!! - Apagar produto ?", kSimNao), c.result);
    EXPECT_EQ(LASTKEY(), c.last_key);
    EXPECT_TRUE(term->script_done());
    EXPECT_EQ(differences(console().screen, background()), "");
  }
}

// No key is scripted, so the first wait throws InputLost; the background must be back by the time
// the exception reaches the caller.
TEST_F(AlertTest, InputLostPutsTheScreenBack) {
  EXPECT_THROW(ALERT("Cuidado !!! - Apagar produto ?", kSimNao), InputLost);
  EXPECT_EQ(differences(console().screen, background()), "");
}

TEST_F(AlertTest, WithoutTerminalAnswersZero) {
  // The terminal is gone from here on, so the rest of the test reads the console's own screen and
  // leaves term alone.
  console().terminal.reset();
  EXPECT_EQ(ALERT("Cuidado !!! - Apagar produto ?", kSimNao), 0);
  EXPECT_EQ(differences(console().screen, background()), "");
}

}  // namespace
}  // namespace rt
