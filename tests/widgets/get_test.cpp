// Input fields and the read on the headless terminal: key scripts typed into
// fields with and without pictures give the variables, the last key and the
// screen written out here by hand; then the moves between fields (WHEN, VALID,
// both ends of the list), the typing mode and the cursor.
#include "runtime/widgets/get.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/headless_terminal.h"
#include "runtime/console/keys.h"
#include "runtime/core/variables.h"
#include "runtime/table/workarea.h"
#include "runtime/text/picture.h"
#include "runtime/widgets/readmodal.h"
#include "tests/console/console_fixture.h"
#include "tests/support/temp_dir.h"

namespace rt {
namespace {

using namespace key;

constexpr Attr kUnselectedAttr = make_attr(2, 15);  // "2/15"
constexpr Attr kEnhancedAttr = make_attr(15, 4);    // "15/4"

std::string cells(const Screen& s, int row, int col, int count) {
  std::string out;
  for (int c = col; c < col + count; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}

bool painted(const Screen& s, int row, int col, int count, Attr attr) {
  for (int c = col; c < col + count; ++c)
    if (s.at(row, c).attr != attr) return false;
  return true;
}

std::string describe(const Value& v) {
  if (v.is_number()) return "number " + std::to_string(v.num());
  if (v.is_text()) return "text '" + v.text() + "'";
  return "other";
}

void expect_value(const Value& got, const Value& want, const std::string& label) {
  if (want.is_number()) {
    ASSERT_TRUE(got.is_number()) << label << ": " << describe(got);
    EXPECT_DOUBLE_EQ(got.num(), want.num()) << label;
  } else {
    ASSERT_TRUE(got.is_text()) << label << ": " << describe(got);
    EXPECT_EQ(got.text(), want.text()) << label;
  }
}

// A key script: key codes, and texts typed one character at a time.
struct Script {
  struct Item {
    Item(int code) : keys{code} {}
    Item(const char* text) {
      for (; *text; ++text) keys.push_back(static_cast<unsigned char>(*text));
    }
    std::vector<int> keys;
  };
  Script() = default;
  Script(std::initializer_list<Item> items) {
    for (const Item& item : items) keys.insert(keys.end(), item.keys.begin(), item.keys.end());
  }
  std::vector<int> keys;
};

class ReadTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    SETCOLOR("00/07,15/4,,,2/15");
    SETCURSOR(kCursorNone);
  }

  // One case of a table in a runtime of its own, set up as the test is: each
  // case starts from the state a run starts from.
  struct FreshCase {
    explicit FreshCase(ReadTest& test) { test.SetUp(); }
    Runtime runtime;  // made before the constructor's body sets it up
  };

  // Appends a field at (row, col) for a new variable, displayed at once, as a form does.
  void field(int row, int col, const std::string& name, const Value& value, const Value& picture = {},
             std::function<bool()> valid = {}, std::function<bool()> when = {}) {
    assign(name, value);
    SETPOS(row, col);
    getlist().push_back(GET({}, name, picture, std::move(valid), std::move(when)));
    getlist().back()->display();
  }

  void type(const Script& script) {
    for (int k : script.keys) term->keys({k});
  }

  bool read() {
    bool updated = READMODAL(getlist());
    getlist().clear();
    EXPECT_TRUE(term->script_done()) << "the read ended before the script";
    return updated;
  }
};

struct OneField {
  const char* label;
  Value value;
  Value picture;
  Script keys;
  Value stored;
  int last_key;
  std::string shown;  // the field on the screen after the read
};

// One field at row 5, column 10; each script ends the read.
TEST_F(ReadTest, KeyScriptsInOneField) {
  const std::vector<OneField> cases = {
      {"first digit replaces the number", 1, "9999", {"5", kEnter}, 5, kEnter, "   5"},
      {"digits typed from the left", 1, "9999", {"42", kEnter}, 42, kEnter, "  42"},
      {"typed full ends the read", 1, "9999", {"1234"}, 1234, '4', "1234"},
      {"letters are not taken", 1, "9999", {"ab", kEnter}, 1, kEnter, "   1"},
      {"minus makes it negative", 1, "9999", {"-5", kEnter}, -5, kEnter, "  -5"},
      {"a moved cursor overwrites in place", 1, "9999", {kEnd, "7"}, 7, '7', "   7"},
      {"Enter alone keeps the value", 1234, "9999", {kEnter}, 1234, kEnter, "1234"},
      {"Esc drops the typing", 1, "9999", {"77", kEsc}, 1, kEsc, "   1"},
      {"Ctrl+U drops the typing and stays", 1, "9999", {"77", kCtrlU, kEnter}, 1, kEnter, "   1"},
      {"Backspace", 1234, "9999", {kRight, kRight, kBackspace, kEnter}, 134, kEnter, " 134"},
      {"Backspace on the first position", 1234, "9999", {kBackspace, kEnter}, 1234, kEnter, "1234"},
      {"Del", 1234, "9999", {kRight, kDel, kEnter}, 134, kEnter, " 134"},
      {"Ctrl+Y", 1234, "9999", {kRight, kCtrlY, kEnter}, 1, kEnter, "   1"},
      {"Del then a digit edits, not replaces", 1234, "9999", {kDel, "9", kEnter}, 934, kEnter, " 934"},
      // A key that leaves the cursor on the first position has not moved it.
      {"Backspace at the start, then a digit replaces",
       12.5,
       "999,999.99",
       {kBackspace, "7", kEnter},
       7,
       kEnter,
       "      7.00"},
      {"Left at the start, then a digit replaces", 1, "9999", {kLeft, "8", kEnter}, 8, kEnter, "   8"},
      {"Home at the start, then a digit replaces", 2, "999", {kHome, "5", kEnter}, 5, kEnter, "  5"},
      {"Home back to the start edits in place",
       1234,
       "9999",
       {kRight, kHome, "9", kEnter},
       9234,
       kEnter,
       "9234"},
      {"price: point jumps to the decimals", 0.0, "999,999.99", {"12.50"}, 12.5, '0', "     12.50"},
      {"price: comma jumps too", 0.0, "999,999.99", {"7,5", kEnter}, 7.5, kEnter, "      7.50"},
      {"price: thousands mark skipped", 0.0, "999,999.99", {"1234", kEnter}, 1234, kEnter, "  1,234.00"},
      {"price: point on the untouched value", 12.5, "999,999.99", {".75"}, 12.75, '5', "     12.75"},
      {"price: negative with decimals", 0.0, "999,999.99", {"-3.25"}, -3.25, '5', "     -3.25"},
      {"price: negative below one", 0.0, "999,999.99", {"-.5", kEnter}, -0.5, kEnter, "     -0.50"},
      {"price: negative value shown", -234.5, "999,999.99", {kEnter}, -234.5, kEnter, "   -234.50"},
      {"price: a sign formatted onto the mark survives editing",
       -234.5,
       "999,999.99",
       {kRight, kRight, kRight, kDel, kEnter},
       -34.5,
       kEnter,
       "    -34.50"},
      {"point in a field without decimals is ignored", 5, "999", {"1.2", kEnter}, 12, kEnter, " 12"},
      {"three digits end the read", 1, "999", {"123"}, 123, '3', "123"},
      {"number without picture: its own width", Number{3, 3, 0}, {}, {"7", kEnter}, 7, kEnter, "  7"},
      {"number without picture typed full", Number{3, 3, 0}, {}, {"123"}, 123, '3', "123"},
      {"number without picture with decimals", Number{5.5, 6, 2}, {}, {".75"}, 5.75, '5', "  5.75"},
      {"text overwritten", "abc", {}, {"x", kEnter}, "xbc", kEnter, "xbc"},
      {"text typed full", "abc", {}, {"xyz"}, "xyz", 'z', "xyz"},
      {"Home", "abc", {}, {kRight, kRight, kHome, "z", kEnter}, "zbc", kEnter, "zbc"},
      {"Left and Right", "abcd", {}, {kRight, kRight, kLeft, "z", kEnter}, "azcd", kEnter, "azcd"},
      {"Right stops on the last position", "ab", {}, {kRight, kRight, kRight, "z"}, "az", 'z', "az"},
      {"End goes after the text", "ab  ", {}, {kEnd, "c", kEnter}, "abc ", kEnter, "abc "},
      {"Ctrl+Right", "ab cd ef", {}, {kCtrlRight, "X", kEnter}, "ab Xd ef", kEnter, "ab Xd ef"},
      {"Ctrl+Left", "ab cd ef  ", {}, {kEnd, kCtrlLeft, "X", kEnter}, "ab cd Xf  ", kEnter, "ab cd Xf  "},
      {"Ctrl+T deletes the word to the right",
       "hello world",
       {},
       {kCtrlT, kEnter},
       "world      ",
       kEnter,
       "world      "},
      {"Ctrl+Backspace deletes the word to the left",
       "hello world   ",
       {},
       {kEnd, kCtrlBackspace, kEnter},
       "hello         ",
       kEnter,
       "hello         "},
      {"Ctrl+Y blanks to the end",
       "abcdef",
       {},
       {kRight, kRight, kCtrlY, kEnter},
       "ab    ",
       kEnter,
       "ab    "},
      {"Insert shifts the rest right", "abc ", {}, {kInsert, "x", kEnter}, "xabc", kEnter, "xabc"},
      {"Insert in a number", 123, "9999", {kInsert, kRight, "9", kEnter}, 912, kEnter, " 912"},
      // Insert shifts within the part of the number it types in: the digit pushed
      // off the integer part is lost, not moved into the decimals.
      {"Insert in the integer part keeps the decimals",
       123456.78,
       "999,999.99",
       {kInsert, kRight, "9", kEnter},
       192345.78,
       kEnter,
       "192,345.78"},
      {"Insert in the decimals keeps the integer part",
       123456.78,
       "999,999.99",
       {kInsert, ".", "9", kEnter},
       123456.97,
       kEnter,
       "123,456.97"},
      {"picture ! makes capitals", "abc", "!!!", {"x", kEnter}, "XBC", kEnter, "XBC"},
      {"picture literals skipped", "12-34", "99-99", {"567", kEnter}, "56-74", kEnter, "56-74"},
      {"picture 9 takes no letters", "12", "99", {"a5", kEnter}, "52", kEnter, "52"},
      {"other keys are ignored", "ab", {}, {kF1, kCtrlPgDn, 300, "z", kEnter}, "zb", kEnter, "zb"},
  };
  for (const OneField& c : cases) {
    SCOPED_TRACE(c.label);
    FreshCase fresh(*this);
    field(5, 10, "v", c.value, c.picture);
    type(c.keys);
    read();
    expect_value(variable("v"), c.stored, c.label);
    EXPECT_EQ(LASTKEY(), c.last_key);
    const Screen& s = console().screen;
    EXPECT_EQ(cells(s, 5, 10, static_cast<int>(c.shown.size())), c.shown);
    EXPECT_TRUE(painted(s, 5, 10, static_cast<int>(c.shown.size()), kUnselectedAttr));
  }
}

// How the edit buffer looks while typing, before the field is left.
TEST_F(ReadTest, EditBufferWhileTyping) {
  struct Case {
    const char* label;
    Value value;
    const char* picture;
    Script keys;
    std::string buffer;
    int cursor_col;  // absolute column of the cursor
  };
  const std::vector<Case> cases = {
      {"price on entry", 0.0, "999,999.99", {}, "      0.00", 10},
      {"price with thousands", 1234.5, "999,999.99", {}, "  1,234.50", 10},
      {"first digit clears the rest", 0.0, "999,999.99", {"1"}, "1      .  ", 11},
      {"mark shows after a digit", 0.0, "999,999.99", {"1234"}, "123,4  .  ", 15},
      {"point formats the integer part", 0.0, "999,999.99", {"12."}, "     12.00", 18},
      {"number on entry, right-aligned", 1, "9999", {}, "   1", 10},
      {"mark skipped by the cursor", 0.0, "999,999.99", {"123"}, "123,   .  ", 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FreshCase fresh(*this);
    field(5, 10, "v", c.value, c.picture);
    type(c.keys);
    std::string got;
    int col = -1;
    Attr attr = 0;
    term->check([&](const Screen& s) {
      got = cells(s, 5, 10, static_cast<int>(c.buffer.size()));
      col = s.cursor.col;
      attr = s.at(5, 10).attr;
    });
    term->keys({kEsc});
    read();
    EXPECT_EQ(got, c.buffer);
    EXPECT_EQ(col, c.cursor_col);
    EXPECT_EQ(attr, kEnhancedAttr);
  }
}

// The entry form's four fields: code with a VALID that fills the two fields
// that cannot be entered, and the quantity.
class FormTest : public ReadTest {
 protected:
  void SetUp() override {
    ReadTest::SetUp();
    valid_runs = 0;
    auto never = [] { return false; };
    field(21, 9, "m_cod", 7, "9999", [this] {
      ++valid_runs;
      assign("m_descr", "Produto 7");
      assign("m_preco", 55.125);
      assign("m_qtd", 1);
      return true;
    });
    field(21, 14, "m_descr", "          ", {}, {}, never);
    field(21, 31, "m_preco", 0.0, "999,999.99", {}, never);
    field(21, 46, "m_qtd", 2, "999");
  }
  int valid_runs = 0;
};

TEST_F(FormTest, DisplayBeforeTheRead) {
  const Screen& s = console().screen;
  EXPECT_EQ(cells(s, 21, 9, 4), "   7");
  EXPECT_EQ(cells(s, 21, 14, 10), "          ");
  EXPECT_EQ(cells(s, 21, 31, 10), "      0.00");
  EXPECT_EQ(cells(s, 21, 46, 3), "  2");
  EXPECT_TRUE(painted(s, 21, 9, 4, kUnselectedAttr));
  EXPECT_TRUE(painted(s, 21, 31, 10, kUnselectedAttr));
  EXPECT_EQ(s.at(21, 13).attr, kWhiteOnBlack);  // between two fields: not written
  EXPECT_EQ(ROW(), 21);
  EXPECT_EQ(COL(), 49);  // just after the last field
  EXPECT_EQ(getlist()[0]->row(), 21);
  EXPECT_EQ(getlist()[0]->col(), 9);
}

TEST_F(FormTest, EnterPassesOverFieldsThatCannotBeEnteredAndShowsTheirNewValues) {
  term->check([](const Screen& s) {
    EXPECT_EQ(s.cursor, (Cursor{21, 9, kCursorNormal}));  // first position of the code field
    EXPECT_TRUE(painted(s, 21, 9, 4, kEnhancedAttr));
  });
  term->keys({kEnter});
  term->check([](const Screen& s) {
    EXPECT_EQ(cells(s, 21, 14, 10), "Produto 7 ");  // 9 characters drawn over the earlier 10 blanks
    EXPECT_TRUE(painted(s, 21, 14, 10, kUnselectedAttr));
    EXPECT_EQ(cells(s, 21, 31, 10), "     55.13");
    EXPECT_TRUE(painted(s, 21, 31, 10, kUnselectedAttr));
    EXPECT_EQ(cells(s, 21, 9, 4), "   7");
    EXPECT_TRUE(painted(s, 21, 9, 4, kUnselectedAttr));
    EXPECT_EQ(s.cursor, (Cursor{21, 46, kCursorNormal}));
    EXPECT_TRUE(painted(s, 21, 46, 3, kEnhancedAttr));
    EXPECT_EQ(cells(s, 21, 46, 3), "  1");
  });
  term->keys({kEnter});
  EXPECT_FALSE(read());  // nothing typed: no variable changed by the read itself
  EXPECT_EQ(valid_runs, 1);
  EXPECT_EQ(LASTKEY(), kEnter);
  EXPECT_EQ(console().screen.cursor, (Cursor{23, 0, kCursorNone}));
}

TEST_F(FormTest, MovesBetweenFields) {
  struct Case {
    const char* label;
    std::vector<int> keys;  // each followed by a look at where the cursor is
    std::vector<int> cols;  // the cursor's column after each key
    int valid_runs;
  };
  const std::vector<Case> cases = {
      {"Up on the first field stays, the VALID runs", {kUp, kShiftTab}, {9, 9}, 2},
      {"Down on the last field stays", {kDown, kDown, kTab}, {46, 46, 46}, 1},
      {"Up from the last goes back over both to the first", {kTab, kUp}, {46, 9}, 1},
      {"Shift+Tab from the last", {kEnter, kShiftTab}, {46, 9}, 1},
      {"Ctrl+Home goes to the first field", {kDown, kCtrlHome}, {46, 9}, 1},
      {"Ctrl+Home on the first field", {kCtrlHome}, {9}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FreshCase fresh(*this);
    std::vector<int> seen;
    for (int k : c.keys) {
      term->keys({k});
      term->check([&](const Screen& s) { seen.push_back(s.cursor.col); });
    }
    term->keys({kEsc});
    read();
    EXPECT_EQ(seen, c.cols);
    EXPECT_EQ(valid_runs, c.valid_runs);
    EXPECT_EQ(LASTKEY(), kEsc);
  }
}

TEST_F(FormTest, KeysThatEndTheRead) {
  struct Case {
    const char* label;
    Script keys;
    int last_key;
    int valid_runs;
    double qtd;
  };
  const std::vector<Case> cases = {
      {"PgDn in the code field runs the VALID and ends", {kPgDn}, kPgDn, 1, 1},
      {"PgUp", {kPgUp}, kPgUp, 1, 1},
      {"Ctrl+W", {kCtrlW}, kCtrlW, 1, 1},
      {"Enter on the last field", {kEnter, kEnter}, kEnter, 1, 1},
      {"three digits in the quantity", {kEnter, "123"}, '3', 1, 123},
      {"Esc in the code field: no VALID", {"9", kEsc}, kEsc, 0, 2},
      {"Esc in the quantity keeps what earlier fields stored", {kEnter, "5", kEsc}, kEsc, 1, 1},
      {"PgDn in the quantity stores it", {kEnter, "5", kPgDn}, kPgDn, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FreshCase fresh(*this);
    type(c.keys);
    read();
    EXPECT_EQ(LASTKEY(), c.last_key);
    EXPECT_EQ(valid_runs, c.valid_runs);
    EXPECT_DOUBLE_EQ(variable("m_qtd").num(), c.qtd);
    EXPECT_DOUBLE_EQ(variable("m_cod").num(), 7);
    EXPECT_EQ(console().screen.cursor, (Cursor{23, 0, kCursorNone}));
  }
}

TEST_F(ReadTest, ValidFalseKeepsTheUserInTheField) {
  field(3, 0, "a", 1, "99", [] { return variable("a").num() > 0; });
  field(3, 5, "b", "x");
  type({"0", kEnter});
  term->check([](const Screen& s) {
    EXPECT_EQ(s.cursor.col, 0);          // still in a, first position
    EXPECT_EQ(cells(s, 3, 0, 2), " 0");  // showing the value it stored
    EXPECT_TRUE(painted(s, 3, 0, 2, kEnhancedAttr));
  });
  type({kDown});
  term->check([](const Screen& s) { EXPECT_EQ(s.cursor.col, 0); });  // any way out is checked
  type({"4", kEnter});
  term->check([](const Screen& s) { EXPECT_EQ(s.cursor.col, 5); });
  type({kEnter});
  EXPECT_TRUE(read());
  EXPECT_DOUBLE_EQ(variable("a").num(), 4);
}

TEST_F(ReadTest, FieldsThatCannotBeEnteredAtBothEnds) {
  auto never = [] { return false; };
  field(2, 0, "a", "a", {}, {}, never);
  field(2, 2, "b", "b");
  field(2, 4, "c", "c", {}, {}, never);
  std::vector<int> seen;
  auto look = [&](const Screen& s) { seen.push_back(s.cursor.col); };
  term->check(look);  // the read starts at the first field it can enter
  for (int k : {kUp, kDown, kCtrlHome}) {
    term->keys({k});
    term->check(look);
  }
  term->keys({kEnter});  // past the last field that can be entered: the read ends
  read();
  EXPECT_EQ(seen, (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(LASTKEY(), kEnter);
}

TEST_F(ReadTest, NoFieldToEnterEndsAtOnce) {
  auto never = [] { return false; };
  field(2, 0, "a", "old", {}, {}, never);
  assign("a", "new");
  read();
  EXPECT_EQ(term->waits(), 0);
  EXPECT_EQ(cells(console().screen, 2, 0, 3), "new");
  EXPECT_EQ(console().screen.cursor, (Cursor{23, 0, kCursorNone}));
}

TEST_F(ReadTest, InsertModeLastsIntoTheNextRead) {
  field(0, 0, "a", "abc");
  term->check([](const Screen& s) { EXPECT_EQ(s.cursor.shape, kCursorNormal); });
  type({kInsert, "x"});
  // The cursor keeps its normal shape in insert mode.
  term->check([](const Screen& s) { EXPECT_EQ(s.cursor.shape, kCursorNormal); });
  type({kEnter});
  read();
  EXPECT_EQ(variable("a").text(), "xab");
  EXPECT_TRUE(READINSERT());

  field(0, 0, "b", "abc");
  type({"y", kInsert, "z", kEnter});
  read();
  EXPECT_EQ(variable("b").text(), "yzb");  // inserted, then overwritten
  EXPECT_FALSE(READINSERT());
}

TEST_F(ReadTest, ReadReportsChangedVariables) {
  field(0, 0, "a", 5, "99");
  type({"5", kEnter});  // typed, even if to the same value
  EXPECT_TRUE(read());
  field(0, 0, "a", 5, "99");
  type({kRight, kLeft, kEnter});
  EXPECT_FALSE(read());
}

TEST_F(ReadTest, StoredNumbersKeepTheirSizeWhenTheyFit) {
  field(0, 0, "q", Number{3, 3, 0});
  type({"12", kEnter});
  read();
  EXPECT_EQ(variable("q").number().width, 3);
  EXPECT_EQ(TRANSFORM(variable("q"), ""), " 12");
}

// A field named after a field of the open table edits the current record.
TEST_F(ReadTest, TableField) {
  testsupport::TempDir dir;
  {
    // dBASE III: 32-byte header, one 32-byte descriptor per field, 0x0D, records, 0x1A.
    std::string header(32, '\0');
    header[0] = 0x03;
    header[1] = 124;  // last update 2024-01-01
    header[2] = 1;
    header[3] = 1;
    header[4] = 1;                                   // one record
    header[8] = static_cast<char>(32 + 2 * 32 + 1);  // header size
    header[10] = 1 + 3 + 10;                         // record size
    auto descriptor = [](const char* name, int width, int decimals) {
      std::string d(32, '\0');
      for (int i = 0; name[i]; ++i) d[static_cast<size_t>(i)] = name[i];
      d[11] = 'N';
      d[16] = static_cast<char>(width);
      d[17] = static_cast<char>(decimals);
      return d;
    };
    std::ofstream f(dir / "T.dbf", std::ios::binary);
    f << header << descriptor("QTD", 3, 0) << descriptor("PRECO", 10, 2) << '\x0D' << "   3     12.50"
      << '\x1A';
  }
  ASSERT_TRUE(DBUSEAREA(false, "", "T", "", false, false));
  assign("QTD", 99);  // a variable of the same name: the table's field comes first
  SETPOS(15, 22);
  getlist().push_back(GET({}, "qtd", {}, {}, {}));
  getlist().back()->display();
  SETPOS(16, 22);
  getlist().push_back(GET({}, "PRECO", "999,999.99", {}, {}));
  getlist().back()->display();
  EXPECT_EQ(cells(console().screen, 15, 22, 3), "  3");
  EXPECT_EQ(cells(console().screen, 16, 22, 10), "     12.50");
  type({"7", kEnter, "1.25"});
  read();
  EXPECT_EQ(LASTKEY(), '5');
  EXPECT_DOUBLE_EQ(FIELDGET(1).num(), 7);
  EXPECT_DOUBLE_EQ(FIELDGET(2).num(), 1.25);
  EXPECT_DOUBLE_EQ(variable("QTD").num(), 99);
  DBCLOSEALL();
}

}  // namespace
}  // namespace rt
