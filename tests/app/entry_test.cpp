// The entry form and the product suggestion, checked on screen and in the file.

#include <fstream>

#include "runtime/console/keys.h"
#include "runtime/table/dbf_format.h"
#include "runtime/text/date.h"
#include "runtime/text/strings.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using namespace rt::key;

class Entry : public AppTest {
 protected:
  // Six records coded 1 to 6, each worth 1 x 1, so the form offers 7 and a newly stored item is
  // items[6].
  void store_six() {
    std::vector<Item> items;
    for (int i = 1; i <= 6; ++i) items.push_back({static_cast<double>(i), "Old", 1, 1, today(), false});
    store_items(items);
  }
  static std::string code_field(const rt::Screen& s) { return cells(s, 21, 9, 12); }
};

// The first Enter accepts the code, whose VALID fills in the suggestion and leaves the cursor in
// the quantity. The second Enter runs past the last field, which ends the read and stores the
// item. Of the closing Escs, the first leaves the reopened form and the second ends the program.
TEST_F(Entry, EnterEnterStoresTheSuggestedItemAndReopensTheForm) {
  store_six();
  term()
      .check([](const rt::Screen& s) { EXPECT_EQ(code_field(s), "   7"); })
      .keys({kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 21, 14, 33), rt::PADR("Produto 0000000007", 20));
        // The fixture's random unit of 0.5 gives HB_RANDOM(1, 20) = 1 + 0.5 x 19 = 10.5.
        EXPECT_EQ(cells(s, 21, 41, 50), "     73.50");  // 7 x 10.5
        EXPECT_EQ(cells(s, 21, 56, 58), "  1");
        EXPECT_EQ(s.cursor.col, 56);  // in the quantity field
      })
      .keys({kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(code_field(s), "   8");
        EXPECT_EQ(cells(s, 11, 2, 7), "     7");  // the new item is the last row
        // The total: six old items at 1.00 plus the new one at 73.50.
        EXPECT_EQ(cells(s, 21, 64, 78), " R$      79,50 ");
      })
      .keys({kEsc, kEsc});
  run();
  std::vector<Item> items = items_in_file();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[6].cod, 7);
  EXPECT_EQ(items[6].descricao, rt::PADR("Produto 0000000007", 20));
  EXPECT_DOUBLE_EQ(items[6].preco, 73.5);
  EXPECT_EQ(items[6].qtd, 1);
  // The date lies as many days ahead as the price has whole units: 73.5 gives 73.
  EXPECT_EQ(items[6].data, rt::add_days(today(), 73));
  EXPECT_NE(dbfread_dump().find("live COD=7 DESCRICAO='Produto 0000000007' PRECO=73.5"), std::string::npos);
}

struct EntryCase {
  const char* name;
  std::vector<int> keys;  // typed in the first form; then Esc, Esc
  bool stored;
  double cod, qtd;
};

class EntryCases : public Entry, public ::testing::WithParamInterface<EntryCase> {};

// The description is that of number 7 even where 42 was typed, because the suggestion follows the
// record count and not the code entered.
TEST_P(EntryCases, StoresWhatTheKeysSay) {
  const EntryCase& c = GetParam();
  store_six();
  for (int k : c.keys) term().keys({k});
  term().keys({kEsc, kEsc});
  run();
  std::vector<Item> items = items_in_file();
  ASSERT_EQ(items.size(), c.stored ? 7u : 6u);
  if (!c.stored) return;
  EXPECT_EQ(items[6].cod, c.cod);
  EXPECT_EQ(items[6].qtd, c.qtd);
  EXPECT_EQ(items[6].descricao, rt::PADR("Produto 0000000007", 20));
}

// PgDn, PgUp and Ctrl-W end the read from the code field, but its VALID still runs first, so the
// suggestion is stored. Esc skips both the assignment and the VALID. A third digit fills the
// quantity, which counts as Enter in the last field. Down there turns back to the same field, so
// the 5 is still typed into it.
INSTANTIATE_TEST_SUITE_P(
    Keys, EntryCases,
    ::testing::Values(EntryCase{"TypedCodeKept", {'4', '2', kEnter, kEnter}, true, 42, 1},
                      EntryCase{"PgDnInTheCodeField", {kPgDn}, true, 7, 1},
                      EntryCase{"PgUpInTheCodeField", {kPgUp}, true, 7, 1},
                      EntryCase{"CtrlWInTheCodeField", {kCtrlW}, true, 7, 1},
                      EntryCase{"ThreeDigitsEndTheRead", {kEnter, '1', '2', '3'}, true, 7, 123},
                      EntryCase{"EscAfterTheSuggestion", {kEnter}, false, 0, 0},  // then the Esc
                      EntryCase{"DownInTheLastFieldStays", {kEnter, kDown, '5', kEnter}, true, 7, 5},
                      EntryCase{"InsertTogglesTyping", {kEnter, kInsert, kEnter}, true, 7, 1}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(Entry, UpBackToTheCodeFieldMakesANewSuggestion) {
  store_six();
  // The unit changes inside the script, after the first suggestion was drawn with 0.5. Leaving the
  // code field again runs its VALID although the code is unchanged, and the new draw gives 7 x 1 =
  // 7.00.
  term().keys({kEnter, '5'}).check([this](const rt::Screen&) { set_random_unit(0.0); });
  term()
      .keys({kUp})
      .check([](const rt::Screen& s) { EXPECT_EQ(s.cursor.col, 9); })
      .keys({kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 21, 41, 50), "      7.00");
        EXPECT_EQ(cells(s, 21, 56, 58), "  1");  // quantity set back to 1
      })
      .keys({kEnter, kEsc, kEsc});
  run();
  std::vector<Item> items = items_in_file();
  ASSERT_EQ(items.size(), 7u);
  EXPECT_DOUBLE_EQ(items[6].preco, 7.0);
  EXPECT_EQ(items[6].qtd, 1);
  EXPECT_EQ(items[6].data, rt::add_days(today(), 7));
}

TEST_F(Entry, TheDateComesFromThePriceBeforeRounding) {
  // The price 5.996 is stored as 6.00, while the date takes the whole part of the unrounded value,
  // 5 days. A date worked out from the stored price would be 6 days ahead.
  set_random_unit(4.996 / 19);  // HB_RANDOM(1, 20) is then 5.996 (one record to come: n = 1)
  term().keys({kEnter, kEnter, kEsc, kEsc});
  run();
  std::vector<Item> items = items_in_file();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_DOUBLE_EQ(items[0].preco, 6.0);
  EXPECT_EQ(items[0].data, rt::add_days(today(), 5));
}

// A table written by another program with a description narrower than the
// suggestion (C13): the suggestion is cut to the field, on the screen as in the
// file, and the labels after it stay where the field's width puts them.
TEST_F(Entry, ANarrowDescriptionCutsTheSuggestionToItsWidth) {
  // Replaces the table SetUp copied. The temporary stream closes at the end of this statement, so
  // the file is complete before store_items opens it.
  std::ofstream(dir_->path() / "ITENS.dbf", std::ios::binary)
      << rt::dbf::empty_table({{"COD", rt::FieldType::Numeric, 4, 0},
                               {"DESCRICAO", rt::FieldType::Character, 13, 0},
                               {"PRECO", rt::FieldType::Numeric, 9, 2},
                               {"QTD", rt::FieldType::Numeric, 3, 0},
                               {"DATA", rt::FieldType::Date, 8, 0}},
                              today());
  store_items(
      {{1, "A", 1, 1, today(), false}, {2, "B", 1, 1, today(), false}, {3, "C", 1, 1, today(), false}});
  term()
      .keys({kEnter})
      .check([](const rt::Screen& s) {
        // The field starts at column 14 and is 13 wide, so it ends at 26 and the next label stands
        // at 28. The cut drops the suggestion's last five digits, the 4 among them.
        EXPECT_EQ(cells(s, 21, 2, 26), "Codigo:   4 Produto 00000");
        EXPECT_EQ(cells(s, 21, 28, 33), "Preco:");
        EXPECT_EQ(cells(s, 21, 45, 48), "Qtd:");
      })
      .keys({kEnter, kEsc, kEsc});
  run();
  std::vector<Item> items = items_in_file();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[3].descricao, "Produto 00000");
}

// Three records, one of them removed, still make the next code 3 + 1 = 4. Esc leaves the form,
// Backspace and s remove everything, and Insert opens the form on an empty table, where the count
// starts again at 1.
TEST_F(Entry, CodesCountRemovedRecordsAndRestartAfterRemovingAll) {
  store_items({{1, "A", 1, 1, {}, false}, {2, "B", 1, 1, {}, true}, {3, "C", 1, 1, {}, false}});
  term()
      .check([](const rt::Screen& s) { EXPECT_EQ(code_field(s), "   4"); })
      .keys({kEsc, kBackspace, 's', kInsert})
      .check([](const rt::Screen& s) { EXPECT_EQ(code_field(s), "   1"); })
      .keys({kEnter, kEnter, kEsc, kEsc});
  run();
  std::vector<Item> items = items_in_file();
  // items_in_file would also list records merely marked as removed, so a size of 1 shows that the
  // old three are gone from the file.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].cod, 1);
  EXPECT_EQ(items[0].descricao, rt::PADR("Produto 0000000001", 20));
}

}  // namespace
}  // namespace apptest
