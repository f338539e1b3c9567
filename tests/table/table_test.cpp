// The table file byte by byte: operation scripts on ITENS.dbf, the file checked
// exactly while the table is open and after it is closed, and the closed file
// read back by a third-party DBF reader.
#include <gtest/gtest.h>

#include <functional>

#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "tests/table/table_fixture.h"

namespace tabletest {
namespace {

using rt::FIELD_ASSIGN;

// These are exact record images of 45 bytes: the deletion flag, then COD (4), DESCRICAO (20),
// PRECO (9), QTD (3) and DATA (8). Each kR image has a matching kL line below with the same values
// as the reader prints them, so the two sets must be changed together.
const std::string kR1 = item(' ', "1", "Produto 0000000001", "12.50", "2", "20240301");
const std::string kR2 = item(' ', "2", "Produto 0000000002", "7.25", "1", "20240302");
const std::string kR3 = item(' ', "3", "Caneta", "0.99", "10", "20240303");
// Marking a record replaces only its first byte, the flag, so the other 44 bytes must equal those
// of the live image.
const std::string kR2Marked = "*" + kR2.substr(1);
const std::string kR1Marked = "*" + kR1.substr(1);
// The line starts with a space because the scripts put "live" or "deleted" in front of it. The
// reader drops trailing zeros, so the stored 12.50 appears here as 12.5.
const std::string kL1 = " COD=1 DESCRICAO='Produto 0000000001' PRECO=12.5 QTD=2 DATA=2024-03-01\n";
const std::string kL2 = " COD=2 DESCRICAO='Produto 0000000002' PRECO=7.25 QTD=1 DATA=2024-03-02\n";
const std::string kL3 = " COD=3 DESCRICAO='Caneta' PRECO=0.99 QTD=10 DATA=2024-03-03\n";
const std::string kFields =
    "field COD N 4 0\nfield DESCRICAO C 20 0\nfield PRECO N 9 2\nfield QTD N 3 0\nfield DATA D 8 0\n";

// header_count is passed apart from the rows because the two may differ: after an abnormal end the
// header can say 1 while the reader lists three records. Live rows come first and deleted ones
// after them, whatever their order in the file.
std::string reader_view(int header_count, const std::string& date, const std::string& rows) {
  return "header records=" + std::to_string(header_count) + " date=" + date + " length=194/45\n" + kFields +
         rows;
}

// Opening puts the table on its first visible record, or at the end when there is none, so the
// tests can use fields straight after it. A failed ASSERT ends only this helper, not the test that
// called it.
void open_items() { ASSERT_TRUE(rt::DBUSEAREA(true, "", "ITENS", "", false, false)); }

// Changes the current record, so a new item needs DBAPPEND first. At the end-of-table position
// these assignments have no effect, and elsewhere they stay pending until the table leaves the
// record.
void store_item(double cod, const char* description, double price, double quantity, rt::Date date) {
  FIELD_ASSIGN("COD", cod);
  FIELD_ASSIGN("DESCRICAO", description);
  FIELD_ASSIGN("PRECO", price);
  FIELD_ASSIGN("QTD", quantity);
  FIELD_ASSIGN("DATA", date);
}

// One case of ScriptTest. The two file images are kept apart because they show when bytes are
// written: a difference between them is what closing the table wrote.
struct Script {
  const char* name;
  std::string start;
  std::function<void()> run;
  std::string while_open;  // the file before DBCLOSEALL
  std::string closed;      // the file after it
  std::string reader;      // dbfread's view of the closed file
};

// The starting files carry the old date, so the date in an expected image tells whether the header
// was rewritten. Adding records or zapping brings today's date; marking or correcting a record
// leaves the old one.
std::vector<Script> scripts() {
  const std::string old_date = "2020-01-02", today = "2024-03-05";
  return {
      // Nothing of an added record reaches the file before the table leaves it: never a blank record.
      {"AppendedRecordWaitsUntilTheTableLeavesIt", start_file({}),
       [] {
         rt::DBAPPEND();
         store_item(1, "Produto 0000000001", 12.5, 2, rt::make_date(2024, 3, 1));
       },
       start_file({}), items_file({kR1}, 1, kYear, kMonth, kDay), reader_view(1, today, "live" + kL1)},
      {"SecondAppendWritesThePendingRecordFirst", start_file({}),
       [] {
         rt::DBAPPEND();
         store_item(1, "Produto 0000000001", 12.5, 2, rt::make_date(2024, 3, 1));
         // This append leaves record 1, and that is what writes it. The header then counts 1 but
         // still has the old date, which changes only at the close.
         rt::DBAPPEND();
         store_item(2, "Produto 0000000002", 7.25, 1, rt::make_date(2024, 3, 2));
       },
       // Record 1 whole over the old end mark, then the header's count; record 2 still pending.
       items_file({kR1}, 1, kOldYear, kOldMonth, kOldDay, false),
       items_file({kR1, kR2}, 2, kYear, kMonth, kDay), reader_view(2, today, "live" + kL1 + "live" + kL2)},
      {"DeleteMarksOnlyAndLeavesHeader", start_file({kR1, kR2, kR3}),
       [] {
         // The mark stays pending like a field change: the file is untouched until the close,
         // which then writes it without a new header date.
         rt::DBGOTO(2);
         rt::DBDELETE();
       },
       start_file({kR1, kR2, kR3}), start_file({kR1, kR2Marked, kR3}),
       reader_view(3, old_date, "live" + kL1 + "live" + kL3 + "deleted" + kL2)},
      {"CorrectionIsWrittenWhenTheTableLeavesTheRecord", start_file({kR1, kR2, kR3}),
       [] {
         // Both assignments gather in the pending record and DBSKIP writes them, so the file is
         // already final before the close.
         rt::DBGOTO(1);
         FIELD_ASSIGN("QTD", 5);
         FIELD_ASSIGN("PRECO", 1.5);
         rt::DBSKIP();
       },
       start_file({item(' ', "1", "Produto 0000000001", "1.50", "5", "20240301"), kR2, kR3}),
       start_file({item(' ', "1", "Produto 0000000001", "1.50", "5", "20240301"), kR2, kR3}),
       reader_view(3, old_date,
                   "live COD=1 DESCRICAO='Produto 0000000001' PRECO=1.5 QTD=5 DATA=2024-03-01\nlive" + kL2 +
                       "live" + kL3)},
      {"ZapRewritesHeaderAtOnceAndCuts", start_file({kR1, kR2Marked, kR3}), [] { rt::DBZAP(); },
       items_file({}, 0, kYear, kMonth, kDay), items_file({}, 0, kYear, kMonth, kDay),
       reader_view(0, today, "")},
      {"AppendAfterZapNumbersFromOne", start_file({kR1, kR2, kR3}),
       [] {
         // DBZAP does not wait for the close: the empty file with today's date is there while the
         // new record is still pending.
         rt::DBZAP();
         rt::DBAPPEND();
         EXPECT_EQ(rt::RECNO(), 1);
         store_item(2, "Produto 0000000002", 7.25, 1, rt::make_date(2024, 3, 2));
       },
       items_file({}, 0, kYear, kMonth, kDay), items_file({kR2}, 1, kYear, kMonth, kDay),
       reader_view(1, today, "live" + kL2)},
      // An earlier run added two records and ended before closing: stale count, no end mark.
      {"CountComesFromTheFileLengthAfterAnAbnormalEnd",
       items_file({kR1, kR2, kR3}, 1, kOldYear, kOldMonth, kOldDay, false),
       [] {
         // The header says 1, but the bytes after the 194-byte header are 135, which is 3 records
         // of 45. Opening and closing without a change repairs nothing, so the stale count and the
         // missing end mark remain.
         EXPECT_EQ(rt::LASTREC(), 3);
         rt::DBGOTO(3);
         EXPECT_EQ(rt::FIELD("COD").num(), 3);
       },
       items_file({kR1, kR2, kR3}, 1, kOldYear, kOldMonth, kOldDay, false),
       items_file({kR1, kR2, kR3}, 1, kOldYear, kOldMonth, kOldDay, false),
       reader_view(1, old_date, "live" + kL1 + "live" + kL2 + "live" + kL3)},
      {"CloseAfterAppendPutsTheStaleCountRight",
       items_file({kR1, kR2}, 1, kOldYear, kOldMonth, kOldDay, false),
       [] {
         // The new record is numbered after the two found by length, not after the header's 1, so
         // record 2 is not overwritten.
         rt::DBAPPEND();
         EXPECT_EQ(rt::RECNO(), 3);
         store_item(3, "Caneta", 0.99, 10, rt::make_date(2024, 3, 3));
       },
       items_file({kR1, kR2}, 1, kOldYear, kOldMonth, kOldDay, false),
       items_file({kR1, kR2, kR3}, 3, kYear, kMonth, kDay),
       reader_view(3, today, "live" + kL1 + "live" + kL2 + "live" + kL3)},
      {"EndOfTablePositionTakesNoChange", start_file({}),
       [] {
         // An empty table stands at record 1, one past its last. Assignments, DBDELETE and DBSKIP
         // there raise no error, which the check of the error list in the test body confirms.
         EXPECT_TRUE(rt::Eof());
         store_item(1, "Produto 0000000001", 12.5, 2, rt::make_date(2024, 3, 1));
         rt::DBDELETE();
         rt::DBSKIP();
         EXPECT_EQ(rt::RECNO(), 1);
       },
       start_file({}), start_file({}), reader_view(0, old_date, "")},
      {"DbevalOverAllMarkedVisitsNothing", start_file({kR1Marked, kR2Marked}),
       [] {
         // With no visible record, both Eof and Bof hold and the position is LASTREC + 1, here 3.
         int visited = 0;
         rt::DBEVAL([&] { ++visited; });
         EXPECT_EQ(visited, 0);
         EXPECT_TRUE(rt::Eof());
         EXPECT_TRUE(rt::Bof());
         EXPECT_EQ(rt::RECNO(), 3);
       },
       start_file({kR1Marked, kR2Marked}), start_file({kR1Marked, kR2Marked}),
       reader_view(2, old_date, "deleted" + kL1 + "deleted" + kL2)},
  };
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in Script's namespace.
// Failures then show the script's name.
void PrintTo(const Script& c, std::ostream* os) { *os << c.name; }

class ScriptTest : public TableFixture, public ::testing::WithParamInterface<Script> {};

// The order matters: the file is written before the table opens, and the first comparison comes
// before DBCLOSEALL, since closing may write. The message with errors.front() is evaluated only
// when the list is not empty.
TEST_P(ScriptTest, FileIsExactWhileOpenAndAfterClose) {
  const Script& s = GetParam();
  write_file("ITENS.dbf", s.start);
  open_items();
  s.run();
  EXPECT_EQ(read_file("ITENS.dbf"), s.while_open);
  rt::DBCLOSEALL();
  EXPECT_EQ(read_file("ITENS.dbf"), s.closed);
  EXPECT_EQ(dbfread("ITENS.dbf"), s.reader);
  EXPECT_TRUE(errors.empty()) << rt::error_message(errors.front());
}

// Script names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ScriptTest, ::testing::ValuesIn(scripts()),
                         [](const auto& p) { return std::string(p.param.name); });

using TableTest = TableFixture;

// Rounding works on the number as written in decimal, not on its binary value: 2.675 is held as
// slightly less than that, yet must give 2.68. Halves go away from zero, as -1.005 gives -1.01,
// and -0.004 becomes 0.00 without a sign.
TEST_F(TableTest, NumbersAreRoundedAsTheirDecimalTextReads) {
  struct Case {
    double price;
    const char* stored;
    const char* read_back;  // by dbfread
  };
  const Case cases[] = {
      {12.345, "    12.35", "12.35"},        {12.344, "    12.34", "12.34"},
      {2.675, "     2.68", "2.68"},          {0.5, "     0.50", "0.5"},
      {-0.004, "     0.00", "0.0"},          {-1.005, "    -1.01", "-1.01"},
      {999999.99, "999999.99", "999999.99"},
  };
  write_file("ITENS.dbf", start_file({}));
  open_items();
  // Each DBAPPEND writes the record of the pass before, and DBCLOSEALL writes the last. Fields
  // left unassigned stay blank, which the reader shows as None.
  for (const Case& c : cases) {
    rt::DBAPPEND();
    FIELD_ASSIGN("PRECO", c.price);
    FIELD_ASSIGN("DESCRICAO", "Produto 0000000001");
  }
  rt::DBCLOSEALL();
  ASSERT_TRUE(errors.empty());
  std::vector<std::string> records;
  std::string rows;
  for (const Case& c : cases) {
    records.push_back(item(' ', "", "Produto 0000000001", c.stored, "", ""));
    rows += std::string("live COD=None DESCRICAO='Produto 0000000001' PRECO=") + c.read_back +
            " QTD=None DATA=None\n";
  }
  EXPECT_EQ(read_file("ITENS.dbf"), items_file(records, std::size(cases), kYear, kMonth, kDay));
  EXPECT_EQ(dbfread("ITENS.dbf"), reader_view(std::size(cases), "2024-03-05", rows));
}

TEST_F(TableTest, TextIsCutOrPaddedAndFieldsReadAtTheirWidth) {
  write_file("ITENS.dbf", start_file({}));
  open_items();
  rt::DBAPPEND();
  // The cut falls after 20 characters, which here keeps the space after "longa".
  FIELD_ASSIGN("DESCRICAO", "Uma descricao longa demais para caber");
  FIELD_ASSIGN("COD", 9999);
  FIELD_ASSIGN("QTD", 12.5);  // rounds to the field's decimals
  EXPECT_EQ(rt::FIELD("DESCRICAO").text(), "Uma descricao longa ");
  rt::Value cod = rt::FIELD("COD");
  EXPECT_EQ(cod.num(), 9999);
  EXPECT_EQ(cod.number().width, 4);
  // Field names match in any case. PRECO was never assigned, yet its value still carries the
  // field's width and decimals.
  rt::Value price = rt::FIELD("preco");
  EXPECT_EQ(price.number().width, 9);
  EXPECT_EQ(price.number().decimals, 2);
  EXPECT_TRUE(rt::FIELD("DATA").date().empty());
  rt::DBCLOSEALL();
  EXPECT_EQ(read_file("ITENS.dbf"),
            items_file({item(' ', "9999", "Uma descricao longa ", "", "13", "")}, 1, kYear, kMonth, kDay));
}

TEST_F(TableTest, EndOfTablePositionReadsBlank) {
  write_file("ITENS.dbf", start_file({kR1}));
  open_items();
  EXPECT_EQ(rt::RECNO(), 1);
  EXPECT_FALSE(rt::Eof());
  // One past the last record is a valid position that reads as blank, unmarked values of each
  // field's own width.
  rt::DBGOTO(rt::LASTREC() + 1);
  EXPECT_TRUE(rt::Eof());
  EXPECT_TRUE(rt::Bof());
  EXPECT_EQ(rt::RECNO(), 2);
  EXPECT_EQ(rt::FIELD("DESCRICAO").text(), std::string(20, ' '));
  rt::Value cod = rt::FIELD("COD");
  EXPECT_EQ(cod.num(), 0);
  EXPECT_EQ(cod.number().width, 4);
  EXPECT_TRUE(rt::FIELD("DATA").date().empty());
  EXPECT_FALSE(rt::DELETED());
  // Numbers out of range are not clamped to the nearest record: 0, -1 and 99 all lead to LASTREC +
  // 1.
  for (int64_t outside : {int64_t{0}, int64_t{-1}, int64_t{99}}) {
    rt::DBGOTO(outside);
    EXPECT_TRUE(rt::Eof());
    EXPECT_EQ(rt::RECNO(), 2);
  }
}

// Records 1 and 3 are live, 2 and 4 marked.
TEST_F(TableTest, MovementsPassOverMarkedRecordsOnlyDbgotoReachesThem) {
  write_file("ITENS.dbf", start_file({kR1, kR2Marked, kR3, "*" + kR3.substr(1)}));
  open_items();
  struct Step {
    std::function<void()> move;
    int64_t recno;
    bool eof, bof;
  };
  // Each step starts where the one before ended, so their order can't change. Skipping forward
  // from 3 passes marked record 4 and ends at 5, LASTREC + 1; skipping back from there returns to
  // 3. Skipping back from 1 stays on 1 and sets only Bof.
  const Step steps[] = {
      {[] { rt::DBGOTOP(); }, 1, false, false},
      {[] { rt::DBSKIP(); }, 3, false, false},
      {[] { rt::DBSKIP(); }, 5, true, false},
      {[] { rt::DBSKIP(); }, 5, true, false},
      {[] { rt::DBSKIP(-1); }, 3, false, false},
      {[] { rt::DBSKIP(-1); }, 1, false, false},
      {[] { rt::DBSKIP(-1); }, 1, false, true},
      {[] { rt::DBGOBOTTOM(); }, 3, false, false},
      {[] { rt::DBGOTO(2); }, 2, false, false},
      {[] { rt::DBSKIP(); }, 3, false, false},
      {[] { rt::DBGOTO(4); }, 4, false, false},
      {[] { rt::DBSKIP(-1); }, 3, false, false},
      {[] { rt::DBSKIP(2); }, 5, true, false},
      {[] {
         // With the setting off, marked records count as visible, so the next skip from 1 stops on
         // 2 and the bottom is 4.
         rt::SET_DELETED(false);
         rt::DBGOTOP();
       },
       1, false, false},
      {[] { rt::DBSKIP(); }, 2, false, false},
      {[] { rt::DBGOBOTTOM(); }, 4, false, false},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    s.move();
    EXPECT_EQ(rt::RECNO(), s.recno);
    EXPECT_EQ(rt::Eof(), s.eof);
    EXPECT_EQ(rt::Bof(), s.bof);
  }
  // The setting goes back on first, so that the checks below show DBGOTO reaching a marked record
  // while it is hidden from other movements.
  rt::SET_DELETED(true);
  rt::DBGOTO(2);
  EXPECT_TRUE(rt::DELETED());
  EXPECT_EQ(rt::FIELD("COD").num(), 2);
}

TEST_F(TableTest, NoVisibleRecordPutsTopAndBottomAtTheEnd) {
  write_file("ITENS.dbf", start_file({kR1Marked}));
  open_items();
  EXPECT_TRUE(rt::Eof());
  EXPECT_TRUE(rt::Bof());
  EXPECT_EQ(rt::RECNO(), 2);
  rt::DBGOBOTTOM();
  EXPECT_EQ(rt::RECNO(), 2);
  rt::DBSKIP(-1);
  EXPECT_EQ(rt::RECNO(), 2);
  EXPECT_TRUE(rt::Bof());
}

// The last two records are out of code order, so the expected 1, 3, 2 proves that visits follow
// record numbers. Without a scope the walk starts from the top, wherever the table stood.
TEST_F(TableTest, DbevalVisitsVisibleRecordsInOrderAndHonoursItsScope) {
  write_file("ITENS.dbf", start_file({kR1, kR2Marked, kR3, kR2}));
  open_items();
  // Collects the code, field 1, of each record visited and passes any scope arguments on to DBEVAL
  // unchanged.
  auto visit = [](auto&&... scope) {
    std::vector<int> seen;
    rt::DBEVAL([&] { seen.push_back(static_cast<int>(rt::FIELDNUM(1))); }, scope...);
    return seen;
  };
  EXPECT_EQ(visit(), (std::vector<int>{1, 3, 2}));
  EXPECT_TRUE(rt::Eof());
  EXPECT_EQ(visit(std::function<bool()>([] { return rt::FIELD("QTD").num() < 5; })),
            (std::vector<int>{1, 2}));
  // A count starts from the current record and leaves the table on the one after the last counted,
  // here 4.
  rt::DBGOTO(3);
  EXPECT_EQ(visit(std::function<bool()>{}, std::function<bool()>{}, std::optional<int64_t>{1}),
            (std::vector<int>{3}));
  EXPECT_EQ(rt::RECNO(), 4);
  // A record number visits exactly that record, even a marked one. Records 2 and 4 both have code
  // 2, so the RECNO check below tells which was visited.
  EXPECT_EQ(visit(std::function<bool()>{}, std::function<bool()>{}, std::nullopt, std::optional<int64_t>{2}),
            (std::vector<int>{2}));
  EXPECT_EQ(rt::RECNO(), 2);
  rt::DBGOTO(3);
  // The last argument limits the walk to the current record and those after it, so code 1 is not
  // visited.
  EXPECT_EQ(visit(std::function<bool()>{}, std::function<bool()>{}, std::nullopt, std::nullopt, true),
            (std::vector<int>{3, 2}));
}

// DBSKIP(0) is among the cases because it must write the change although the record number stays
// the same.
TEST_F(TableTest, PendingChangeIsWrittenByWhateverLeavesTheRecord) {
  const std::pair<const char*, std::function<void()>> leaves[] = {
      {"DBGOTO", [] { rt::DBGOTO(2); }},        {"DBGOTOP", [] { rt::DBGOTOP(); }},
      {"DBGOBOTTOM", [] { rt::DBGOBOTTOM(); }}, {"DBSKIP", [] { rt::DBSKIP(); }},
      {"DBSKIP(0)", [] { rt::DBSKIP(0); }},     {"DBEVAL", [] { rt::DBEVAL([] {}); }},
      {"DBAPPEND", [] { rt::DBAPPEND(); }},     {"DBCLOSEALL", [] { rt::DBCLOSEALL(); }},
  };
  const std::string changed = item(' ', "1", "Produto 0000000001", "12.50", "9", "20240301");
  for (const auto& [name, leave] : leaves) {
    SCOPED_TRACE(name);
    write_file("ITENS.dbf", start_file({kR1, kR2}));
    open_items();
    FIELD_ASSIGN("QTD", 9);
    EXPECT_EQ(read_file("ITENS.dbf"), start_file({kR1, kR2}));
    leave();
    // Only the two 45-byte records after the 194-byte header are compared, so the header and
    // whatever follows the records don't matter here.
    EXPECT_EQ(read_file("ITENS.dbf").substr(194, 90), changed + kR2);
    rt::close_all_quietly();
  }
  EXPECT_TRUE(errors.empty());
}

// The file is read while the table is still open: moving from record 1 writes it, and the final
// move to the end writes record 2.
TEST_F(TableTest, ChangesInsideDbevalAreWrittenAsItMovesOn) {
  write_file("ITENS.dbf", start_file({kR1, kR2}));
  open_items();
  rt::DBEVAL([] { FIELD_ASSIGN("QTD", rt::FIELD("QTD").num() + 1); });
  EXPECT_EQ(read_file("ITENS.dbf"),
            start_file({item(' ', "1", "Produto 0000000001", "12.50", "3", "20240301"),
                        item(' ', "2", "Produto 0000000002", "7.25", "2", "20240302")}));
}

// The limit is the length of the text, sign and decimals included: 10000 needs five characters of
// COD's four, and -100 needs four of QTD's three. Each assignment raises an error and still fills
// its field with asterisks, which reach the file.
TEST_F(TableTest, TooWideNumberRaisesDataWidthErrorNamingTheField) {
  write_file("ITENS.dbf", start_file({}));
  open_items();
  rt::DBAPPEND();
  FIELD_ASSIGN("COD", 10000);
  FIELD_ASSIGN("PRECO", 999999.995);  // rounds to 1000000.00: ten characters
  FIELD_ASSIGN("QTD", -100);
  ASSERT_EQ(errors.size(), 3u);
  const char* names[] = {"COD", "PRECO", "QTD"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rt::error_message(errors[i]), std::string("Error DBFNTX/1021  Data width error: ") + names[i]);
    EXPECT_TRUE(errors[i].filename.empty());
    EXPECT_FALSE(errors[i].can_retry);
    EXPECT_TRUE(errors[i].can_default);
  }
  rt::DBCLOSEALL();
  EXPECT_EQ(read_file("ITENS.dbf"),
            items_file({item(' ', "****", "", "*********", "***", "")}, 1, kYear, kMonth, kDay));
}

// Nothing is converted: text of digits is refused for a number or a date, and so is a nil value.
// Reading an unknown field raises and gives nil, and assigning to one raises too, which makes six
// errors with the four wrong types.
TEST_F(TableTest, WrongTypeOrUnknownFieldRaisesAndChangesNothing) {
  write_file("ITENS.dbf", start_file({kR1}));
  open_items();
  FIELD_ASSIGN("COD", "12");
  FIELD_ASSIGN("DESCRICAO", 12);
  FIELD_ASSIGN("DATA", "20240101");
  FIELD_ASSIGN("QTD", rt::Value());
  rt::Value missing = rt::FIELD("NOPE");
  FIELD_ASSIGN("NOPE", 1);
  ASSERT_EQ(errors.size(), 6u);
  EXPECT_EQ(rt::error_message(errors[0]), "Error DBFNTX/1020  Data type error: COD");
  EXPECT_EQ(rt::error_message(errors[3]), "Error DBFNTX/1020  Data type error: QTD");
  EXPECT_EQ(rt::error_message(errors[4]), "Error BASE/1449  Unknown field: NOPE");
  EXPECT_TRUE(missing.is_nil());
  rt::DBCLOSEALL();
  // Refused assignments leave no pending change, so the close writes nothing.
  EXPECT_EQ(read_file("ITENS.dbf"), start_file({kR1}));
}

// Movements and DBEVAL without a table do nothing and raise nothing, while reading a field and
// DBAPPEND each raise an error naming what was asked for.
TEST_F(TableTest, WithoutTableNothingMovesAndFieldsRaise) {
  EXPECT_FALSE(rt::USED());
  EXPECT_EQ(rt::RECNO(), 0);
  EXPECT_EQ(rt::LASTREC(), 0);
  rt::DBGOTOP();
  rt::DBSKIP();
  int visited = 0;
  rt::DBEVAL([&] { ++visited; });
  EXPECT_EQ(visited, 0);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(rt::FIELD("COD").is_nil());
  rt::DBAPPEND();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(rt::error_message(errors[0]), "Error DBCMD/2001  Workarea not in use: COD");
  EXPECT_EQ(rt::error_message(errors[1]), "Error DBCMD/2001  Workarea not in use: DBAPPEND");
}

// Numeric and date fields holding what no writer of this table would put there.
TEST_F(TableTest, DamagedFieldTextReadsAsAReaderWouldMakeOfIt) {
  struct Case {
    const char* cod;
    const char* date;
    double number;
  };
  // A number is read up to the first character that can't belong to it, so "12ab" gives 12 and
  // "abcd" gives 0; "1.5 " keeps its fraction though COD has no decimals. A date must be eight
  // digits forming a real day: month 13 and 30 February read as empty.
  const Case cases[] = {
      {"12ab", "2024ab01", 12}, {"abcd", "20241301", 0},   {"****", "        ", 0},
      {" -3 ", "00000000", -3}, {"1.5 ", "20240230", 1.5}, {"  +7", "2024031 ", 7},
  };
  std::vector<std::string> records;
  for (const Case& c : cases) {
    std::string r = blank_item();
    // COD starts after the flag, and DATA at 1 + 4 + 20 + 9 + 3 = 37. The replacements must be
    // exactly 4 and 8 characters, or the record would no longer be 45 bytes.
    r.replace(1, 4, c.cod);
    r.replace(37, 8, c.date);
    records.push_back(r);
  }
  write_file("ITENS.dbf", start_file(records));
  open_items();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cod);
    EXPECT_EQ(rt::FIELD("COD").num(), c.number);
    EXPECT_EQ(rt::FIELDNUM(1), c.number);
    EXPECT_TRUE(rt::FIELD("DATA").date().empty());
    // Moves in step with the cases, which relies on the records having been written in the same
    // order and unmarked.
    rt::DBSKIP();
  }
}

TEST_F(TableTest, FieldInformationFollowsTheDescriptors) {
  write_file("ITENS.dbf", start_file({}));
  open_items();
  ASSERT_EQ(rt::FCOUNT(), 5);
  // Positions count from 1 and 0 means not found. Blanks around the name and its case are ignored,
  // but a partial name such as PREC does not match.
  EXPECT_EQ(rt::FIELDPOS(" preco "), 3);
  EXPECT_EQ(rt::FIELDPOS("PREC"), 0);
  rt::FieldInfo f = rt::FIELDINFO(3);
  EXPECT_EQ(f.name, "PRECO");
  EXPECT_EQ(f.type, rt::FieldType::Numeric);
  EXPECT_EQ(f.width, 9);
  EXPECT_EQ(f.decimals, 2);
  EXPECT_EQ(rt::FIELDINFO(5).type, rt::FieldType::Date);
  // Positions outside 1 to 5 give an empty description or nil.
  EXPECT_TRUE(rt::FIELDINFO(6).name.empty());
  EXPECT_TRUE(rt::FIELDGET(0).is_nil());
}

}  // namespace
}  // namespace tabletest
