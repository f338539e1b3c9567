// The browse's window onto a real table, driven without a screen: the records
// on the rows, the current row and record, and the hit edges after navigation
// keys, marks and records appended by someone else; and the columns shown and
// current after the sideways keys.
#include "runtime/widgets/dbedit_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/console/keys.h"
#include "runtime/table/workarea.h"
#include "tests/table/table_fixture.h"

namespace rt {
namespace {

// Steps other than keys: what a user function does between two keys.
constexpr int kAppend = -1;   // appends a record and stands on the current one again
constexpr int kMark = -2;     // marks the current record, then the browse refreshes
constexpr int kRefresh = -3;  // the browse refreshes

// Each table is written to disk and opened as a real file, so the window is checked against actual
// record movement and removal marks.
class DbeditModelTest : public tabletest::TableFixture {
 protected:
  // A table of `count` records, those in `marked` carrying the removal mark.
  void open_table(int count, const std::vector<int>& marked) {
    std::vector<std::string> records;
    // Counting starts at 1 because record numbers do, so `marked` holds record numbers and a
    // record's code equals its number.
    for (int i = 1; i <= count; ++i) {
      bool is_marked = std::find(marked.begin(), marked.end(), i) != marked.end();
      records.push_back(
          tabletest::item(is_marked ? '*' : ' ', std::to_string(i), "Item", "1.50", "2", "20240305"));
    }
    tabletest::write_file("ITENS.dbf", tabletest::start_file(records));
    ASSERT_TRUE(tabletest::open_items());
    // The filter has to be on before DBGOTOP, so that the table starts on its first unmarked
    // record instead of simply on record 1.
    SET_DELETED(true);
    DBGOTOP();
  }
};

// Applies one step to the model. The negative constants act on the table as outside code would;
// any other value is taken as a key.
void run(DbeditModel& model, int step) {
  // DBAPPEND moves to the new record, so the position is kept and restored. No refresh follows:
  // the rows still hold the old layout until the next key or kRefresh, which is what the "appended
  // elsewhere" cases depend on.
  int64_t here = RECNO();
  switch (step) {
    case kAppend:
      DBAPPEND();
      DBGOTO(here);
      return;
    case kMark:
      // The mark alone leaves the table on the removed record; the refresh has to find a
      // replacement. With record 2 marked on row 1 of nine records, the rows become 1, 3, 4, 5 and
      // record 3 is current on the same row.
      DBDELETE();
      return model.refresh();
    case kRefresh:
      return model.refresh();
    default:
      // A failed ASSERT leaves only this function, so the caller's loop still runs the remaining
      // steps.
      ASSERT_TRUE(model.navigate(step)) << "key " << step;
  }
}

TEST_F(DbeditModelTest, RowsFollowTheKeysAtTheEdges) {
  struct Case {
    const char* name;
    int records;
    std::vector<int> marked;
    std::vector<int> steps;  // from the first record laid out from the top
    // Record number on each window row, top first, with 0 for a blank row. An empty table still
    // gives 1, 0, 0, 0, because its end position is record 1.
    std::vector<int64_t> shown;
    int row;
    int64_t record;
    // Both describe the last step alone: kUp at the first record sets hit_top, and a following
    // kDown that moves clears it.
    bool hit_top = false, hit_bottom = false;
  };
  using namespace key;
  // The window has four rows, so a page is four records: from record 2 on row 1, PgDn gives rows 5
  // to 8 with record 6 current. Near the end the window stays full instead: from record 8 in rows
  // 6 to 9, PgDn goes to record 9 without a hit, and only a PgDn already on record 9 reports the
  // bottom.
  const Case cases[] = {
      {"a table smaller than the window", 2, {}, {}, {1, 2, 0, 0}, 0, 1},
      {"down at the last record hits the bottom", 2, {}, {kDown, kDown}, {1, 2, 0, 0}, 1, 2, false, true},
      {"up at the first record hits the top", 9, {}, {kUp}, {1, 2, 3, 4}, 0, 1, true},
      {"a move after a hit forgets it", 9, {}, {kUp, kDown}, {1, 2, 3, 4}, 1, 2},
      {"down past the last row scrolls one", 9, {}, {kDown, kDown, kDown, kDown}, {2, 3, 4, 5}, 3, 5},
      {"up past the first row scrolls one", 9, {}, {kCtrlPgDn, kUp, kUp, kUp, kUp}, {5, 6, 7, 8}, 0, 5},
      {"ctrl+pgdn shows the last records", 9, {}, {kCtrlPgDn}, {6, 7, 8, 9}, 3, 9},
      {"ctrl+pgup shows the first records", 9, {}, {kCtrlPgDn, kCtrlPgUp}, {1, 2, 3, 4}, 0, 1},
      {"pgdn moves a page and keeps the row", 9, {}, {kDown, kPgDn}, {5, 6, 7, 8}, 1, 6},
      {"pgdn near the end keeps the window full", 9, {}, {kCtrlPgDn, kUp, kPgDn}, {6, 7, 8, 9}, 3, 9},
      {"pgdn at the last record hits the bottom", 9, {}, {kCtrlPgDn, kPgDn}, {6, 7, 8, 9}, 3, 9, false, true},
      {"pgup moves a page and keeps the row", 9, {}, {kCtrlPgDn, kPgUp}, {2, 3, 4, 5}, 3, 5},
      {"pgup near the top keeps the row it can", 9, {}, {kDown, kDown, kPgUp}, {1, 2, 3, 4}, 0, 1},
      {"pgup at the first record hits the top", 9, {}, {kPgUp}, {1, 2, 3, 4}, 0, 1, true},
      {"pgdn in a table smaller than the window", 2, {}, {kPgDn}, {1, 2, 0, 0}, 1, 2},
      {"marked records are hidden", 9, {2, 3, 8}, {kDown}, {1, 4, 5, 6}, 1, 4},
      {"marked records are hidden at the end", 9, {2, 3, 8}, {kCtrlPgDn}, {5, 6, 7, 9}, 3, 9},
      {"a marked current record gives way to the next", 9, {}, {kDown, kMark}, {1, 3, 4, 5}, 1, 3},
      {"a marked last record gives way to the one before", 3, {}, {kCtrlPgDn, kMark}, {1, 2, 0, 0}, 1, 2},
      {"an empty table shows one blank row", 0, {}, {kDown}, {1, 0, 0, 0}, 0, 1, false, true},
      {"down onto a record appended elsewhere", 3, {}, {kCtrlPgDn, kAppend, kDown}, {1, 2, 3, 4}, 3, 4},
      {"then down scrolls onto the next one",
       3,
       {},
       {kCtrlPgDn, kAppend, kAppend, kDown, kDown},
       {2, 3, 4, 5},
       3,
       5},
      {"a refresh shows what was appended below", 2, {}, {kAppend, kRefresh}, {1, 2, 3, 0}, 0, 1},
      {"ctrl+pgdn reaches a record appended elsewhere",
       4,
       {},
       {kAppend, kAppend, kCtrlPgDn},
       {3, 4, 5, 6},
       3,
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case writes the same ITENS.dbf, so the table of the case before is closed first.
    DBCLOSEALL();
    open_table(c.records, c.marked);
    DbeditModel model{RowWindow(4), ColumnWindow(0, 9, {{4, 1}})};
    RowWindow::leave_end_position();
    model.rows.show_from_top();
    for (int step : c.steps) run(model, step);
    std::vector<int64_t> shown;
    for (int r = 0; r < model.rows.rows(); ++r) shown.push_back(model.rows.record_at(r));
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(model.rows.current_row(), c.row);
    // This reads the table's own position, so the model must move the table along with its current
    // row.
    EXPECT_EQ(RECNO(), c.record);
    EXPECT_EQ(model.rows.hit_top(), c.hit_top);
    EXPECT_EQ(model.rows.hit_bottom(), c.hit_bottom);
  }
}

// Columns of 4, 8, 6 and 5 positions behind separators of 3 in 20 positions:
// two or three fit at a time.
TEST(DbeditColumns, SidewaysKeysAtTheEdges) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    // Both are column indexes from 0, not slots on the screen; `shown` lists the visible indexes
    // from left to right.
    size_t first, current;
    std::vector<size_t> shown;
  };
  using namespace key;
  // Neighbouring pairs take 4+3+8 = 15, 8+3+6 = 17 and 6+3+5 = 14 of the 20 positions, and a third
  // column would not fit beside any of them. Ctrl+End therefore shows columns 2 and 3, Home then
  // picks 2, and Left has to scroll back to show 1 and 2.
  const Case cases[] = {
      {"start", {}, 0, 0, {0, 1}},
      {"right within the view", {kRight}, 0, 1, {0, 1}},
      {"right past the view scrolls", {kRight, kRight}, 1, 2, {1, 2}},
      {"right at the last column stays", {kCtrlEnd, kRight}, 2, 3, {2, 3}},
      {"left at the first column stays", {kLeft}, 0, 0, {0, 1}},
      {"left past the view scrolls back", {kCtrlEnd, kHome, kLeft}, 1, 1, {1, 2}},
      {"end is the rightmost shown", {kEnd}, 0, 1, {0, 1}},
      {"ctrl+end then ctrl+home", {kCtrlEnd, kCtrlHome}, 0, 0, {0, 1}},
      {"ctrl+right pans and keeps the slot", {kCtrlRight}, 1, 1, {1, 2}},
      {"ctrl+right at the end stays", {kCtrlEnd, kCtrlRight}, 2, 3, {2, 3}},
      {"ctrl+left at the start stays", {kCtrlLeft}, 0, 0, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ColumnWindow view(0, 19, {{4, 3}, {8, 3}, {6, 3}, {5, 3}});
    // A key that changes nothing, such as Left at the first column, still returns true: the result
    // says that the key is a sideways key, not that the view moved.
    for (int k : c.keys) ASSERT_TRUE(view.move(k));
    std::vector<size_t> shown;
    for (const PlacedColumn& p : view.visible()) shown.push_back(p.column);
    EXPECT_EQ(view.first(), c.first);
    EXPECT_EQ(view.current(), c.current);
    EXPECT_EQ(shown, c.shown);
  }
  ColumnWindow view(0, 19, {{4, 3}, {8, 3}});
  EXPECT_FALSE(view.move(kDown));
  // 4 + 3 + 8 of 20 positions: the margins take 2 and 3.
  EXPECT_EQ(view.visible().front().x, 2);
  // The separator is placed with the column on its right: the first column fills 2 to 5, the
  // separator 6 to 8, and the second column starts at 9.
  EXPECT_EQ(view.visible().back().sep_x, 6);
  EXPECT_EQ(view.visible().back().x, 9);
}

}  // namespace
}  // namespace rt
