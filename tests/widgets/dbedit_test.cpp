// The browse on the headless terminal, over a real table file: the grid of the
// order editor written out cell by cell, the calls its user function receives
// (mode, last key, record) and what each result makes the browse do next.
#include "runtime/widgets/dbedit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/headless_terminal.h"
#include "runtime/console/keys.h"
#include "runtime/core/routines.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "runtime/text/strings.h"
#include "tests/console/console_fixture.h"
#include "tests/support/temp_dir.h"

namespace rt {
namespace {

// Drives DBEDIT over a small table file and checks what it draws, which record it stands on and
// how it calls its user function. The fixture opens the table and registers t_browse, which
// records mode, last key, record and column of each call in calls and then answers from on_key or
// with a default. Tests queue keys and screen checks on the terminal before they start the browse,
// since DBEDIT does not return until a key, a result or a closed table ends it. Checks copy the
// screen into a local variable that is compared afterwards.
constexpr Attr kStd = make_attr(0, 7);
constexpr Attr kEnh = make_attr(15, 4);
const std::string kBar = " \xB3 ";

// An empty table with the order editor's five fields, written byte by byte.
void write_empty_table(const std::filesystem::path& path, int description_width = 30) {
  struct F {
    const char* name;
    char type;
    int width, decimals;
  };
  const F fields[] = {{"COD", 'N', 4, 0},
                      {"DESCRICAO", 'C', description_width, 0},
                      {"PRECO", 'N', 9, 2},
                      {"QTD", 'N', 3, 0},
                      {"DATA", 'D', 8, 0}};
  // The zero bytes left in place matter too: bytes 4 to 7 are the record count, so the table
  // starts out empty.
  std::string h(32, '\0');
  h[0] = 3;
  h[1] = 124;
  h[2] = 1;
  h[3] = 1;
  // 194 does not fit a signed char, hence the cast; the high byte of the length stays zero.
  h[8] = static_cast<char>(194);  // header length 32 + 5 * 32 + 2
  // The record length starts with one byte for the deletion mark: 1 + 4 + 30 + 9 + 3 + 8 = 55 for
  // the default width. Just the low byte is written, so the sum has to stay below 256.
  h[10] = static_cast<char>(1 + 4 + description_width + 9 + 3 + 8);
  for (const F& f : fields) {
    // A field descriptor is 32 bytes: the name from byte 0 padded with zeros, the type at 11, the
    // width at 16 and the decimals at 17.
    std::string d(32, '\0');
    d.replace(0, std::string(f.name).size(), f.name);
    d[11] = f.type;
    d[16] = static_cast<char>(f.width);
    d[17] = static_cast<char>(f.decimals);
    h += d;
  }
  // The terminator and one zero byte close the header; they are the 2 in the header length. The
  // end-of-file mark follows directly because there are no records.
  h += "\x0D";
  h += '\0';
  h += "\x1A";
  std::ofstream(path, std::ios::binary) << h;
}

// One call of the user function. In these tests mode 0 is an idle call, 1 and 2 are idle calls
// after hitting the top or the bottom, 3 is an empty table and 4 is a key. The column counts from
// 1.
struct Call {
  int mode, key;
  int64_t record;
  int column;
  friend bool operator==(const Call&, const Call&) = default;
};

// Lets the test library print a failed comparison of calls as readable text.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "{mode " << c.mode << ", key " << c.key << ", rec " << c.record << ", col " << c.column << "}";
}

// The grid rows of the order editor, in the screen's 80 columns.
std::string item_row(const std::string& cod, const std::string& desc, const std::string& price,
                     const std::string& qtd, const std::string& total, const std::string& date) {
  // Three blanks and a five-digit code end at column 7, so the first bar stands in column 9 and
  // the widths 20, 10, 3, 11 and 10 put the others at 32, 45, 51 and 65. The arguments must
  // already have those widths for the row to fill 80 columns.
  return "   " + cod + kBar + desc + kBar + price + kBar + qtd + kBar + total + kBar + date + "   ";
}
const std::string kEmptyRow = item_row(std::string(5, ' '), std::string(20, ' '), std::string(10, ' '), "   ",
                                       std::string(11, ' '), std::string(10, ' '));
const std::string kHeadingRow =
    "  Codigo   Descricao              Preco        Qtd   Total         Data         ";

std::string separator_row(char line, char joint) {
  std::string s(80, ' ');
  // The grid spans columns 1 to 78, so columns 0 and 79 stay blank. The joints stand exactly under
  // or over the bars of the item rows.
  for (int c = 1; c <= 78; ++c) s[static_cast<size_t>(c)] = line;
  for (int c : {9, 32, 45, 51, 65}) s[static_cast<size_t>(c)] = joint;
  return s;
}
const std::string kTopSeparator = separator_row('\xCD', '\xD1');
const std::string kBottomSeparator = separator_row('\xCD', '\xCF');

// One letter per cell: S standard, E enhanced, . untouched (white on black).
std::string colours(const Screen& s, int row) {
  std::string out;
  for (int c = 0; c < s.cols(); ++c) {
    Attr a = s.at(row, c).attr;
    // A '?' stands for an attribute that none of the three expected colours explains, so a stray
    // colour fails the comparison.
    out += a == kStd ? 'S' : a == kEnh ? 'E' : a == kWhiteOnBlack ? '.' : '?';
  }
  return out;
}

// A row of the grid with the cells from..to (screen columns) enhanced.
std::string highlighted(int from, int to) {
  // Calling this with (0, -1) skips the loop and gives a grid row without a highlight.
  std::string out = "." + std::string(78, 'S') + ".";
  for (int c = from; c <= to; ++c) out[static_cast<size_t>(c)] = 'E';
  return out;
}

// The code shown on each item row (0 for a row without a code).
std::vector<int> codes(const Screen& s) {
  std::vector<int> out;
  // Rows 5 to 18 are the 14 item rows between the two separators. A stored code of zero also reads
  // as 0 here, because its picture shows zero as blanks.
  for (int r = 5; r <= 18; ++r) {
    std::string text = s.row_text(r).substr(3, 5);
    out.push_back(text.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(text));
  }
  return out;
}

// The result is filled with zeros up to 14 entries, the form in which codes() reports rows without
// an item.
std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  while (out.size() < 14) out.push_back(0);
  return out;
}

class DbeditTest : public ConsoleTest {
 protected:
  // Puts in place what the expected rows depend on: a four-digit year makes the date column 10
  // wide, and marked records are hidden. The normal cursor is set so that tests can see it come
  // back after the browse has hidden it.
  void SetUp() override {
    ConsoleTest::SetUp();
    SETCOLOR("00/07,15/4,,,2/15");
    SETCENTURY(true);
    SET_DELETED(true);
    SETCURSOR(kCursorNormal);
    write_empty_table(dir / "ITENS.dbf");
    ASSERT_TRUE(DBUSEAREA(true, "", "ITENS", "", false, false));
    define_routine("t_browse", [this](const std::vector<Value>& args) -> Value {
      // The key and the record are read at the moment of the call and stored before any handler
      // runs, so a handler that moves or deletes does not alter its own entry.
      Call c{static_cast<int>(args.at(0).num()), LASTKEY(), RECNO(), static_cast<int>(args.at(1).num())};
      calls.push_back(c);
      // Handlers answer key calls alone. The idle call that follows can carry the same last key,
      // and without the mode test 'm' would delete a second record there.
      if (auto found = on_key.find(c.key); c.mode == kDbeditKey && found != on_key.end())
        return found->second();
      // Result 0 ends the browse and is given for Esc; 1 lets it go on.
      return c.mode == kDbeditKey && c.key == key::kEsc ? 0 : 1;
    });
  }

  // The table is closed here, before the fixture's temporary directory is destroyed along with its
  // members.
  void TearDown() override { DBCLOSEALL(); }

  // A new terminal in charge; the colours stay as the test set them.
  HeadlessTerminal& new_terminal() {
    auto t = std::make_unique<HeadlessTerminal>();
    // The plain pointer is taken before ownership moves to the console, as t is empty afterwards.
    term = t.get();
    install_terminal(std::move(t));
    return *term;
  }

  // Items 1..n with code = record number, marked where asked.
  void add_items(int n, const std::vector<int>& marked = {}) {
    // Code and record number agree because the callers start from an empty table. The day is i %
    // 28 + 1, which stays between 1 and 28; item 21 gets day 22.
    for (int i = 1; i <= n; ++i) {
      DBAPPEND();
      FIELD_ASSIGN("COD", i);
      FIELD_ASSIGN("DESCRICAO", "Item " + std::to_string(i));
      FIELD_ASSIGN("PRECO", 1.5);
      FIELD_ASSIGN("QTD", 2);
      FIELD_ASSIGN("DATA", make_date(2024, 3, i % 28 + 1));
    }
    // Marking comes after all the appends, and the final DBGOTOP leaves the first visible item
    // current.
    for (int m : marked) {
      DBGOTO(m);
      DBDELETE();
    }
    DBGOTOP();
  }

  // The order editor's call, with the test's user function.
  bool browse(int right = 78) {
    // The grid covers rows 3 to 19: heading, separator, 14 item rows and the lower separator. The
    // fifth column is an expression over two fields, and the date has no picture of its own.
    return DBEDIT(
        3, 1, 19, right, make_array({"COD", "DESCRICAO", "PRECO", "QTD", "QTD*PRECO", "DATA"}), "t_browse",
        make_array({"@ez 99999", std::string(20, 'x'), "999,999.99", "@ez 999", "@ez 9999,999.99", Value()}),
        make_array({"Codigo", "Descricao", "Preco", "Qtd", "Total", "Data"}), "\xCD\xD1\xCD", kBar,
        "\xCD\xCF\xCD");
  }

  // Runs the browse from the editor's start (Ctrl+PgDn queued) until Esc.
  void run_from_last(std::function<void(HeadlessTerminal&)> script) {
    // The queued character 30 is Ctrl+PgDn and is taken before any scripted key, so the first
    // recorded call stands on the last item with key 30.
    KEYBOARD("\x1E");
    script(*term);
    // Esc goes behind everything already on the terminal. Tests that queue their keys beforehand
    // therefore pass an empty script.
    term->keys({key::kEsc});
    EXPECT_TRUE(browse());
  }

  testsupport::TempDir dir;
  std::vector<Call> calls;
  std::map<int, std::function<Value()>> on_key;  // what the user function does for a key call
};

// With no records the browse stands on record 1, one past the end, and the first row shows its
// blank fields. The price picture does not blank zero, so "0.00" appears while code, quantity and
// total stay empty.
TEST_F(DbeditTest, EmptyTableShowsOneBlankItemAndCallsWithModeThree) {
  Screen seen;
  run_from_last([&](HeadlessTerminal& t) { t.check([&](const Screen& s) { seen = s; }); });
  EXPECT_EQ(seen.row_text(3), kHeadingRow);
  EXPECT_EQ(seen.row_text(4), kTopSeparator);
  EXPECT_EQ(seen.row_text(5),
            item_row("     ", std::string(20, ' '), "      0.00", "   ", std::string(11, ' '), "  /  /    "));
  // Rows without an item still carry the vertical bars.
  for (int r = 6; r <= 18; ++r) EXPECT_EQ(seen.row_text(r), kEmptyRow) << "row " << r;
  EXPECT_EQ(seen.row_text(19), kBottomSeparator);
  // Rows 2 and 20 lie just outside the grid and must stay as they were.
  for (int r : {2, 20}) EXPECT_EQ(seen.row_text(r), std::string(80, ' '));
  for (int r : {3, 4, 6, 18, 19}) EXPECT_EQ(colours(seen, r), highlighted(0, -1)) << "row " << r;
  EXPECT_EQ(colours(seen, 5), highlighted(3, 7));  // the code cell, not the column's blank before it
  EXPECT_EQ(colours(seen, 2), std::string(80, '.'));
  // The cursor is hidden at the wait inside the browse and has its old shape again once DBEDIT has
  // returned.
  EXPECT_EQ(seen.cursor.shape, kCursorNone);
  EXPECT_EQ(calls, (std::vector<Call>{{3, 30, 1, 1}, {4, 27, 1, 1}}));
  EXPECT_EQ(SETCURSOR(), kCursorNormal);
}

// Three items fill rows 5 to 7 from the top although the browse begins on the last one, so the
// highlight is on row 7. The first description is cut to its 20 positions, ending in "0000000042
// e".
TEST_F(DbeditTest, FewItemsShowOnTheFirstRowsWithTheLastCurrent) {
  DBAPPEND();
  FIELD_ASSIGN("COD", 7);
  FIELD_ASSIGN("DESCRICAO", "Produto 0000000042 extra");
  FIELD_ASSIGN("PRECO", 1234.5);
  FIELD_ASSIGN("QTD", 1);
  FIELD_ASSIGN("DATA", make_date(2023, 12, 25));
  DBAPPEND();  // zero code, quantity and price, empty date
  // The record appended just before is left untouched, which gives the row of zero and empty
  // values.
  DBAPPEND();
  FIELD_ASSIGN("COD", 9999);
  FIELD_ASSIGN("DESCRICAO", "Cafe");
  FIELD_ASSIGN("PRECO", 12.5);
  FIELD_ASSIGN("QTD", 3);
  FIELD_ASSIGN("DATA", make_date(2024, 1, 2));
  DBGOTOP();
  Screen seen;
  run_from_last([&](HeadlessTerminal& t) { t.check([&](const Screen& s) { seen = s; }); });
  EXPECT_EQ(seen.row_text(5),
            item_row("    7", "Produto 0000000042 e", "  1,234.50", "  1", "   1.234,50", "12/25/2023"));
  EXPECT_EQ(seen.row_text(6),
            item_row("     ", std::string(20, ' '), "      0.00", "   ", std::string(11, ' '), "  /  /    "));
  EXPECT_EQ(seen.row_text(7),
            item_row(" 9999", "Cafe                ", "     12.50", "  3", "      37,50", "01/02/2024"));
  for (int r = 8; r <= 18; ++r) EXPECT_EQ(seen.row_text(r), kEmptyRow) << "row " << r;
  EXPECT_EQ(colours(seen, 7), highlighted(3, 7));
  for (int r : {5, 6, 8}) EXPECT_EQ(colours(seen, r), highlighted(0, -1));
  EXPECT_EQ(calls.front(), (Call{0, 30, 3, 1}));
}

// The description column is as wide as the field up to the picture's 20
// positions; the columns to its right and both margins follow from it.
TEST_F(DbeditTest, TheGridFollowsTheWidthOfTheDescription) {
  struct Case {
    int width;
    int left_margin, right_margin;
    std::vector<int> bars;   // screen columns of the vertical bars
    int code_from, code_to;  // screen columns of the code's digits
  };
  // The columns other than the description take 40 cells and the five separators 15. Width 18
  // gives 73 of 78 cells, leaving 2 on the left and 3 on the right; width 20 gives 75, leaving 1
  // and 2. Width 30 is shown like 20.
  const std::vector<Case> cases = {
      {18, 2, 3, {10, 31, 44, 50, 64}, 4, 8},
      {19, 2, 2, {10, 32, 45, 51, 65}, 4, 8},
      {20, 1, 2, {9, 32, 45, 51, 65}, 3, 7},
      {30, 1, 2, {9, 32, 45, 51, 65}, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("DESCRICAO C" + std::to_string(c.width));
    // The old table is closed before its file is written again with another field width.
    DBCLOSEALL();
    write_empty_table(dir / "ITENS.dbf", c.width);
    ASSERT_TRUE(DBUSEAREA(true, "", "ITENS", "", false, false));
    DBAPPEND();
    FIELD_ASSIGN("COD", 7);
    FIELD_ASSIGN("DESCRICAO", "Produto 0000000007");
    FIELD_ASSIGN("PRECO", 12.5);
    FIELD_ASSIGN("QTD", 3);
    FIELD_ASSIGN("DATA", make_date(2024, 5, 10));
    new_terminal();
    calls.clear();
    Screen seen;
    run_from_last([&](HeadlessTerminal& t) { t.check([&](const Screen& s) { seen = s; }); });

    const int shown = std::min(c.width, 20);
    // The extra blank is screen column 0, which lies outside the grid; the right side has column
    // 79 in the same way.
    const std::string left(static_cast<size_t>(1 + c.left_margin), ' ');
    const std::string right(static_cast<size_t>(c.right_margin + 1), ' ');
    std::string description = "Produto 0000000007";
    description.resize(static_cast<size_t>(shown), ' ');
    // The code column is six wide because of its heading, one more than the picture, so a blank
    // comes before the five digits.
    EXPECT_EQ(seen.row_text(5), left + "     7" + kBar + description + kBar + "     12.50" + kBar + "  3" +
                                    kBar + "      37,50" + kBar + "05/10/2024" + right);
    EXPECT_EQ(seen.row_text(3), left + "Codigo   " + PADR("Descricao", shown) +
                                    "   Preco        Qtd   Total         Data      " + right);
    for (int row : {4, 19}) {
      std::string rule(80, ' ');
      for (int col = 1; col <= 78; ++col) rule[static_cast<size_t>(col)] = '\xCD';
      for (int bar : c.bars) rule[static_cast<size_t>(bar)] = row == 4 ? '\xD1' : '\xCF';
      EXPECT_EQ(seen.row_text(row), rule) << "row " << row;
    }
    // Row 12 holds no item here, so this also checks that the bars run down through empty rows.
    for (int bar : c.bars) EXPECT_EQ(seen.at(12, bar).ch, 0xB3) << "bar at " << bar;
    EXPECT_EQ(colours(seen, 5), highlighted(c.code_from, c.code_to));
  }
}

// Items 3, 20 and 22 are marked, so the last visible one is 21. Counting back 14 visible items
// from it skips 20 and ends at 7.
TEST_F(DbeditTest, ManyItemsShowTheLastFourteenWithoutMarkedOnes) {
  add_items(22, {3, 20, 22});
  Screen seen;
  run_from_last([&](HeadlessTerminal& t) { t.check([&](const Screen& s) { seen = s; }); });
  EXPECT_EQ(codes(seen), (std::vector<int>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21}));
  EXPECT_EQ(seen.row_text(18),
            item_row("   21", "Item 21             ", "      1.50", "  2", "       3,00", "03/22/2024"));
  EXPECT_EQ(colours(seen, 18), highlighted(3, 7));
  EXPECT_EQ(seen.row_text(3), kHeadingRow);
  EXPECT_EQ(seen.row_text(19), kBottomSeparator);
  EXPECT_EQ(calls.front(), (Call{0, 30, 21, 1}));
}

TEST_F(DbeditTest, NavigationKeysMoveAndAreFollowedByOneIdleCall) {
  add_items(40, {2, 39});
  // Builds the same key n times over; the lambda below it appends one list of keys to another.
  auto times = [](int k, int n) { return std::vector<int>(static_cast<size_t>(n), k); };
  auto then = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Item 2 is marked, so the first page runs to 15; item 39 is marked, so the last page starts at
  // 26.
  const std::vector<int> first14 = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const std::vector<int> last14 = {26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 40};
  struct Case {
    const char* name;
    std::vector<int> keys;  // after the start on the last item
    int mode;               // of the idle call after the last key
    int64_t record;
    std::vector<int> shown;
  };
  // A page is 14 visible items: PgUp from 40 passes over the marked 39 and lands on 25. The
  // highlight keeps its row when paging: after two PgUp and one Down, item 12 is on the eleventh
  // row, and PgDn puts 26 there, so rows 16 to 29 show.
  const Case cases[] = {
      {"down at the last item hits the bottom", {key::kDown}, 2, 40, last14},
      {"up", {key::kUp}, 0, 38, last14},
      {"ctrl+pgup goes to the first item", {key::kCtrlPgUp}, 0, 1, first14},
      {"ctrl+pgdn goes to the last item", {key::kCtrlPgUp, key::kCtrlPgDn}, 0, 40, last14},
      {"up at the first item hits the top", {key::kCtrlPgUp, key::kUp}, 1, 1, first14},
      {"down past the last row scrolls one", then({key::kCtrlPgUp}, times(key::kDown, 14)), 0, 16,
       range(3, 16)},
      {"up past the first row scrolls one", times(key::kUp, 14), 0, 25, range(25, 38)},
      {"pgup moves one page", {key::kPgUp}, 0, 25, range(12, 25)},
      {"pgdn moves one page", {key::kPgUp, key::kPgUp, key::kDown, key::kPgDn}, 0, 26, range(16, 29)},
      {"pgdn near the end keeps the grid full", {key::kUp, key::kUp, key::kUp, key::kPgDn}, 0, 40, last14},
      {"pgdn at the last item hits the bottom", {key::kPgDn}, 2, 40, last14},
      {"pgup at the first item hits the top", {key::kCtrlPgUp, key::kPgUp}, 1, 1, first14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    new_terminal();
    calls.clear();
    Screen seen;
    for (int k : c.keys) term->keys({k});
    // Queued behind the keys and ahead of the Esc that run_from_last adds, so it sees the grid
    // after the last movement.
    term->check([&](const Screen& s) { seen = s; });
    run_from_last([](HeadlessTerminal&) {});
    // The idle call at the start, one idle call per key, then Esc.
    ASSERT_EQ(calls.size(), c.keys.size() + 2);
    // Entry 0 is the idle call from the start, so key i - 1 belongs to call i.
    for (size_t i = 1; i <= c.keys.size(); ++i) {
      EXPECT_EQ(calls[i].key, c.keys[i - 1]);
      EXPECT_NE(calls[i].mode, kDbeditKey);
    }
    EXPECT_EQ(calls[c.keys.size()].mode, c.mode);
    EXPECT_EQ(calls[c.keys.size()].record, c.record);
    EXPECT_EQ(codes(seen), c.shown);
  }
}

// Result 2 asks the browse to read the table again; result 1 means go on, but a changed record
// position is treated as a refresh too. The expected lists show which calls follow a key call and
// whether an idle call comes before the next wait.
TEST_F(DbeditTest, KeyCallsAndTheirResults) {
  add_items(20, {12});
  // A refresh keeps the highlight's row where it can: with 17 removed, 18 takes its place and the
  // last row becomes empty.
  on_key['m'] = [] {  // remove the current item and ask for a refresh
    DBDELETE();
    return Value(2);
  };
  on_key['g'] = [] {  // move elsewhere and say "go on"
    DBGOTO(5);
    return Value(1);
  };
  // The position past the last record is no item, so the browse steps back to the last one and
  // shows it on the row where the highlight was.
  on_key['e'] = [] {  // run to the end-of-table position
    DBGOTO(LASTREC() + 1);
    return Value(1);
  };
  on_key['k'] = [] {  // queue Ctrl+PgDn, as a stored entry does
    KEYBOARD("\x1E");
    return Value(2);
  };
  // A key queued by the handler is taken while the grid is being redrawn, and there F1 reaches the
  // user function as a key call. F1 typed at a wait gives an idle call instead.
  on_key['h'] = [] {  // queue F1
    KEYBOARD("\x1C");
    return Value(2);
  };
  // INKEY takes the queued zero character, after which LASTKEY reports 0, and so does the idle
  // call that follows.
  on_key['z'] = [] {  // clear the last key, as a closed form does
    KEYBOARD(std::string(1, '\0'));
    INKEY();
    return Value(2);
  };
  struct Case {
    const char* name;
    std::vector<int> keys;    // typed one per wait, after the start on item 20
    std::vector<Call> after;  // the calls after the first idle call, Esc left out
    std::vector<int> shown;   // the codes on the item rows at the last wait
  };
  const std::vector<int> last14 = {6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20};
  const Case cases[] = {
      {"a letter: one key call, then a wait", {'a'}, {{4, 'a', 20, 1}}, last14},
      {"a refresh after removing the current item shows the next one on its row",
       {key::kUp, key::kUp, key::kUp, 'm'},
       {{0, 5, 19, 1}, {0, 5, 18, 1}, {0, 5, 17, 1}, {4, 'm', 17, 1}, {0, 'm', 18, 1}},
       {6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19, 20, 0}},
      {"removing the last item goes to the one before",
       {'m'},
       {{4, 'm', 20, 1}, {0, 'm', 19, 1}},
       {5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19}},
      {"go on with another record is a refresh",
       {'g'},
       {{4, 'g', 20, 1}, {0, 'g', 5, 1}},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15}},
      {"the end-of-table position steps back to the last item",
       {key::kUp, 'e'},
       {{0, 5, 19, 1}, {4, 'e', 19, 1}, {0, 'e', 20, 1}},
       {7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 0}},
      {"a queued key is taken before the idle call", {'k'}, {{4, 'k', 20, 1}, {0, 30, 20, 1}}, last14},
      {"F1 taken while drawing is a key call", {'h'}, {{4, 'h', 20, 1}, {4, 28, 20, 1}}, last14},
      {"F1 while waiting: no key call, one idle call", {key::kF1}, {{0, 28, 20, 1}}, last14},
      {"after a reset the idle call sees key 0", {'z'}, {{4, 'z', 20, 1}, {0, 0, 20, 1}}, last14},
      {"the column number follows the highlight",
       {key::kRight, key::kRight, 'c'},
       {{0, 4, 20, 2}, {0, 4, 20, 3}, {4, 'c', 20, 3}},
       last14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Handlers delete records, so each case gets a newly written table with the same 20 items.
    DBCLOSEALL();
    write_empty_table(dir / "ITENS.dbf");
    ASSERT_TRUE(DBUSEAREA(true, "", "ITENS", "", false, false));
    add_items(20, {12});
    new_terminal();
    calls.clear();
    for (int k : c.keys) term->keys({k});
    Screen seen;
    term->check([&](const Screen& s) { seen = s; });
    run_from_last([](HeadlessTerminal&) {});
    // Two calls are needed at least, or the range that leaves out the first and the last would be
    // invalid.
    ASSERT_GE(calls.size(), 2u);
    // Cuts off the idle call from the start and the closing Esc, which are the same in each case.
    std::vector<Call> after(calls.begin() + 1, calls.end() - 1);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(calls.back().key, key::kEsc);
    EXPECT_EQ(codes(seen), c.shown);
  }
}

// The keys arrive together, so the three Up move from 30 to 27 without an idle call between them.
// The 'x' is then reported on record 27, and Esc follows without an idle call since a key call
// with result 1 leads straight to the wait.
TEST_F(DbeditTest, KeysTypedAheadAreHandledBeforeAnyIdleCall) {
  add_items(30);
  term->burst({key::kUp, key::kUp, key::kUp, 'x'});
  run_from_last([](HeadlessTerminal&) {});
  EXPECT_EQ(calls, (std::vector<Call>{{0, 30, 30, 1}, {4, 'x', 27, 1}, {4, 27, 27, 1}}));
}

// A function written for the browse answers a DbeditResult and is called
// before the routine of the same name, whose number answer is never asked for.
TEST_F(DbeditTest, ABrowseFunctionIsCalledBeforeTheRoutineOfItsName) {
  add_items(3);
  std::vector<std::pair<DbeditMode, int>> seen;
  define_dbedit_function("T_BROWSE", [&](DbeditMode mode, int column) {
    seen.emplace_back(mode, column);
    return mode == kDbeditKey && LASTKEY() == key::kEsc ? kDbeditStop : kDbeditGoOn;
  });
  term->keys({key::kRight, 'x'});
  run_from_last([](HeadlessTerminal&) {});
  EXPECT_EQ(seen, (std::vector<std::pair<DbeditMode, int>>{
                      {kDbeditIdle, 1}, {kDbeditIdle, 2}, {kDbeditKey, 2}, {kDbeditKey, 2}}));
  EXPECT_TRUE(calls.empty());
}

// F1 at a wait runs the routine named help once, and the idle call after it still sees key 28.
TEST_F(DbeditTest, HelpRoutineRunsOnF1WhileWaiting) {
  add_items(3);
  int helped = 0;
  define_routine("help", [&](const std::vector<Value>&) -> Value {
    ++helped;
    return {};
  });
  term->keys({key::kF1});
  run_from_last([](HeadlessTerminal&) {});
  EXPECT_EQ(helped, 1);
  EXPECT_EQ(calls, (std::vector<Call>{{0, 30, 3, 1}, {0, 28, 3, 1}, {4, 27, 3, 1}}));
  // The first routine refers to the local counter, so it is replaced before that variable goes out
  // of scope.
  define_routine("help", [](const std::vector<Value>&) -> Value { return {}; });
}

// The 40 cells hold as many whole columns as fit, centred. Codigo and Descricao need 6 + 3 + 20 =
// 29, and Preco would bring that to 42. From Descricao on, 20 + 3 + 10 + 3 + 3 = 39 fits, which
// leaves no left margin.
TEST_F(DbeditTest, ColumnsScrollSidewaysInANarrowGrid) {
  add_items(3);
  struct Heading {
    int col;
    const char* text;
  };
  // Screen columns 0..41 of a heading row holding these texts.
  auto line = [](std::initializer_list<Heading> headings) {
    std::string out(42, ' ');
    for (const Heading& h : headings)
      out.replace(static_cast<size_t>(h.col), std::string(h.text).size(), h.text);
    return out;
  };
  // The grid spans columns 1 to 40: Codigo and Descricao take 29, the margin is 5.
  const std::string first_two = line({{6, "Codigo"}, {15, "Descricao"}});
  const std::string from_descricao = line({{1, "Descricao"}, {24, "Preco"}, {37, "Qtd"}});
  // The last three columns need 3 + 3 + 11 + 3 + 10 = 30 cells, so the margin is 5 again and the
  // first heading starts in column 6.
  const std::string last_three = line({{6, "Qtd"}, {12, "Total"}, {26, "Data"}});
  struct Case {
    const char* name;
    std::vector<int> keys;
    std::string headings;
    int column;    // current column number
    int from, to;  // the highlighted cells
  };
  const Case cases[] = {
      {"start", {}, first_two, 1, 7, 11},
      {"right within the screen", {key::kRight}, first_two, 2, 15, 34},
      {"right past the screen scrolls", {key::kRight, key::kRight}, from_descricao, 3, 24, 33},
      {"end", {key::kEnd}, first_two, 2, 15, 34},
      {"ctrl+end shows the last columns", {key::kCtrlEnd}, last_three, 6, 26, 35},
      {"ctrl+end then home", {key::kCtrlEnd, key::kHome}, last_three, 4, 6, 8},
      {"ctrl+end then left scrolls back",
       {key::kCtrlEnd, key::kHome, key::kLeft},
       line({{6, "Preco"}, {19, "Qtd"}, {25, "Total"}}),
       3,
       6,
       15},
      {"ctrl+end then ctrl+home", {key::kCtrlEnd, key::kCtrlHome}, first_two, 1, 7, 11},
      {"ctrl+right pans one column", {key::kCtrlRight}, from_descricao, 2, 1, 20},
      {"ctrl+right then ctrl+left", {key::kCtrlRight, key::kCtrlLeft}, first_two, 1, 7, 11},
      {"ctrl+left at the first column stays", {key::kCtrlLeft}, first_two, 1, 7, 11},
      {"left at the first column stays", {key::kLeft}, first_two, 1, 7, 11},
      {"right at the last column stays", {key::kCtrlEnd, key::kRight}, last_three, 6, 26, 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    new_terminal();
    calls.clear();
    // This test does not use run_from_last, so it puts the table on the first item itself; the
    // highlight is then on row 5.
    DBGOTOP();
    for (int k : c.keys) term->keys({k});
    Screen seen;
    term->check([&](const Screen& s) { seen = s; });
    // The letter makes the browse report its current column in a key call, which is the last call
    // but one because Esc follows.
    term->keys({'c', key::kEsc});
    EXPECT_TRUE(browse(40));
    EXPECT_EQ(seen.row_text(3).substr(0, 42), c.headings);
    EXPECT_EQ(calls.at(calls.size() - 2).column, c.column);
    // Column 41 is one past the grid's right edge and must have kept its old colour.
    EXPECT_EQ(colours(seen, 5).substr(0, 42), highlighted(c.from, c.to).substr(0, 41) + ".");
  }
}

// A semicolon splits a heading or footing into lines, and the tallest one sets the number of rows
// for its kind. With two heading rows, two separators and two footing rows, 4 of the 10 rows are
// left for items. Separators may be one text for all columns or an array with one entry per
// column.
TEST_F(DbeditTest, HeadingLinesFootingsAndSeparatorsPerColumn) {
  add_items(3);
  Screen seen;
  term->check([&](const Screen& s) { seen = s; }).keys({key::kEsc});
  EXPECT_TRUE(DBEDIT(2, 0, 11, 29, make_array({"COD", "QTD", ""}), "t_browse", make_array({"9999", "999"}),
                     make_array({"Co;digo", "Qtd"}), "-+-", make_array({Value(), " | "}),
                     make_array({"=", ""}), make_array({"Sum", "X;Y"})));
  // Columns of 4 and 3 behind one separator of 3: 10 of 30 used, margins 10 and 10.
  const std::vector<std::string> expected = {
      "          Co     Qtd          ",  // 2: first heading line
      "          digo                ",  // 3: second heading line
      "---------------+--------------",  // 4: the heading separator
      "             1 |   2          ",  // 5..7: the items
      "             2 |   2          ", "             3 |   2          ",
      "               |              ",  // 8: below the last item
      "==============                ",  // 9: the footing separator of the first column only
      "          Sum    X            ",  // 10..11: footings
      "                 Y            ",
  };
  // The blank added to each expected row is column 30, just outside the grid.
  for (int r = 2; r <= 11; ++r)
    EXPECT_EQ(seen.row_text(r).substr(0, 31), expected[static_cast<size_t>(r - 2)] + " ") << "row " << r;
  // The highlight covers the four cells of the code column, 10 to 13, and not the margin before
  // it.
  EXPECT_EQ(colours(seen, 5).substr(0, 31), std::string(10, 'S') + "EEEE" + std::string(16, 'S') + ".");

  // With nothing but the columns: no heading rows, every row an item row, one blank between columns.
  new_terminal();
  calls.clear();
  DBGOTOP();
  term->check([&](const Screen& s) { seen = s; }).keys({key::kEsc});
  EXPECT_TRUE(DBEDIT(2, 0, 11, 29, make_array({"COD", "QTD"}), "t_browse"));
  // Without pictures the fields show at their own widths: 4 + 1 + 3 = 8 of 30 cells, so the
  // margins are 11 on each side.
  EXPECT_EQ(seen.row_text(2).substr(0, 30), "              1   2           ");
  // Row 5 is the first one after the three items and has no bars, as the default separator is
  // blank.
  EXPECT_EQ(seen.row_text(5).substr(0, 30), std::string(30, ' '));
  // No key is queued before this browse, so its first idle call reports key 0 and stands on the
  // first record.
  EXPECT_EQ(calls.front(), (Call{0, 0, 1, 1}));
}

// A key taken before the first drawing that scrolls the items by one row
// leaves the headings and their separator still to be drawn.
TEST_F(DbeditTest, ARowScrollBeforeAnyDrawingStillDrawsTheHeadings) {
  add_items(3);
  KEYBOARD("\x18");  // Down, with one item row: the rows scroll
  Screen seen;
  term->check([&](const Screen& s) { seen = s; }).keys({key::kEsc});
  EXPECT_TRUE(DBEDIT(2, 0, 4, 9, make_array({"COD"}), "t_browse", Value(), "Codigo", "-"));
  EXPECT_EQ(seen.row_text(2).substr(0, 10), "  Codigo  ");
  EXPECT_EQ(seen.row_text(3).substr(0, 10), std::string(10, '-'));
  EXPECT_EQ(seen.row_text(4).substr(0, 10), "       2  ");
  EXPECT_EQ(calls.front(), (Call{0, 24, 2, 1}));
}

TEST_F(DbeditTest, WithoutATableNothingIsDrawnNorCalled) {
  DBCLOSEALL();
  DISPOUTAT(10, 10, "before", kStd);
  // Copied after the text has been drawn, so the comparisons show that the refused browse changed
  // nothing, waited for nothing and yet presented that text.
  Screen before = console().screen;
  EXPECT_FALSE(browse());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(console().screen, before);
  EXPECT_EQ(term->waits(), 0);
  EXPECT_EQ(term->presented(), before);  // what the caller drew reaches the terminal all the same

  // A user function that closes the table ends the browse.
  write_empty_table(dir / "ITENS.dbf");
  ASSERT_TRUE(DBUSEAREA(true, "", "ITENS", "", false, false));
  add_items(2);
  // The handler answers 1, "go on", but with the table closed the browse stops at once: it returns
  // false, makes no further call and still restores the cursor.
  on_key['q'] = [] {
    DBCLOSEALL();
    return Value(1);
  };
  term->keys({'q'});
  EXPECT_FALSE(browse());
  EXPECT_EQ(calls.back(), (Call{4, 'q', 1, 1}));
  EXPECT_EQ(SETCURSOR(), kCursorNormal);
}

// With an empty routine name the browse handles its keys alone: the letter does nothing, Down
// moves to record 2 and Enter ends it with true. The finished script shows that neither of the
// first two keys ended it early.
TEST_F(DbeditTest, WithoutAUserFunctionEscEnds) {
  add_items(2);
  term->keys({'a', key::kDown, key::kEnter});
  EXPECT_TRUE(DBEDIT(3, 1, 19, 78, make_array({"COD"}), ""));
  EXPECT_EQ(RECNO(), 2);
  EXPECT_TRUE(term->script_done());
}

}  // namespace
}  // namespace rt
