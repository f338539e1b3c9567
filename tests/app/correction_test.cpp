// The quantity and price correction box.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "runtime/console/keys.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using namespace rt::key;

constexpr rt::Attr kBox = rt::kWhiteOnBlack;

// Starts from one record, quantity 3 at 12.50, so a test can tell a stored correction from a
// dropped one by comparing with these values.
class Correction : public AppTest {
 protected:
  // The base goes first: store_items opens the table that it copies.
  void SetUp() override {
    AppTest::SetUp();
    store_items({{1, "Caneta", 12.5, 3, today(), false}});
  }
  std::string file_bytes() {
    std::ifstream in(dir_->path() / "ITENS.dbf", std::ios::binary);
    // Stream buffer iterators take every byte as it is, while formatted reading would skip
    // whitespace bytes.
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(Correction, TheBoxShowsQuantityAndPriceAndEnterEnterKeepsThem) {
  // Read before run(), because the calls on term() only queue the script and the file changes, if
  // at all, while MAIN plays it.
  std::string before = file_bytes();
  term()
      .keys({kEsc, kEnter})
      .check([](const rt::Screen& s) {
        // The title is a literal of its own because a hex escape takes in every hex digit that
        // follows: the A of Alterando would join the \xCD before it.
        EXPECT_EQ(cells(s, 13, 10, 40),
                  "\xC9\xCD\xCD\xCD\xCD"
                  "Alterando QTD e Preco"
                  "\xCD\xCD\xCD\xCD\xBB");
        EXPECT_EQ(cells(s, 14, 10, 40), "\xBA" + std::string(29, ' ') + "\xBA");
        EXPECT_EQ(cells(s, 15, 10, 40), "\xBA    Qtd..:   3" + std::string(15, ' ') + "\xBA");
        EXPECT_EQ(cells(s, 16, 10, 40),
                  "\xBA    Preco: " + std::string("     12.50") + std::string(8, ' ') + "\xBA");
        EXPECT_EQ(cells(s, 18, 10, 40), "\xC8" + std::string(29, '\xCD') + "\xBC");
        // Columns 10 and 40 are the corners; 15 and 30 lie within the title.
        for (int c : {10, 15, 30, 40}) EXPECT_EQ(s.at(13, c).attr, kBox);
        EXPECT_EQ(s.at(14, 20).attr, kBox);
        EXPECT_EQ(s.at(15, 15).attr, rt::make_attr(0, 7));   // label
        EXPECT_EQ(s.at(15, 22).attr, rt::make_attr(15, 4));  // quantity, being edited
        EXPECT_EQ(s.at(16, 22).attr, rt::make_attr(2, 15));  // price, not edited
        EXPECT_EQ(s.cursor.row, 15);
        EXPECT_EQ(s.cursor.col, 22);
        EXPECT_EQ(row(s, 24).find("Alterando preco e qtd..."), 28u);
      })
      .keys({kEnter, kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 13, 10, 40).find("Alterando"), std::string::npos);  // the box is gone
        // 3 times 12.50, shown with a decimal comma: the total still rests on the old values.
        EXPECT_EQ(cells(s, 21, 64, 78), " R$      37,50 ");
      })
      .keys({kEsc});
  run();
  std::vector<Item> items = items_in_file();
  EXPECT_EQ(items[0].qtd, 3);
  EXPECT_DOUBLE_EQ(items[0].preco, 12.5);
  // Corrections never touch the header.
  EXPECT_EQ(file_bytes().substr(0, 32), before.substr(0, 32));
}

// The quantity and price are those expected in the file after the run, not those typed.
struct CorrectionCase {
  const char* name;
  std::vector<int> keys;  // typed in the box
  double qtd, preco;
};

class CorrectionCases : public Correction, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(CorrectionCases, WritesWhatTheKeysSay) {
  const CorrectionCase& c = GetParam();
  // Esc and Enter open the box; the Esc queued after the case's keys ends the program once the box
  // has closed.
  term().keys({kEsc, kEnter});
  for (int k : c.keys) term().keys({k});
  term().keys({kEsc});
  run();
  std::vector<Item> items = items_in_file();
  EXPECT_EQ(items[0].qtd, c.qtd);
  EXPECT_DOUBLE_EQ(items[0].preco, c.preco);
}

// PgDn ends the read from the quantity, so 5 is stored and the price is never entered. Esc in the
// price drops the whole correction: the read has already put 5 into its variable, yet the file
// must keep 3. In PriceTypedFull the point jumps to the decimals, and the last 5 runs past the
// final position, which counts as Enter and ends the read without a further key.
INSTANTIATE_TEST_SUITE_P(
    Keys, CorrectionCases,
    ::testing::Values(CorrectionCase{"NewQuantityWithPgDn", {'5', kPgDn}, 5, 12.5},
                      CorrectionCase{"EscInThePriceAfterANewQuantity", {'5', kEnter, kEsc}, 3, 12.5},
                      CorrectionCase{"PriceTypedFull", {kEnter, '4', '5', '.', '2', '5'}, 3, 45.25},
                      CorrectionCase{"NewPriceAndQuantity", {'7', kEnter, '9', '9', '.', '9', '9'}, 7, 99.99},
                      CorrectionCase{"EscInTheQuantity", {'9', kEsc}, 3, 12.5}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Adds no items, so the table stays the bare copy of the shipped one.
class CorrectionOnEmptyTable : public AppTest {};

TEST_F(CorrectionOnEmptyTable, OpensWithBlankValuesAndWritesNothing) {
  term()
      .keys({kEsc, kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 15, 22, 24), "  0");
        EXPECT_EQ(cells(s, 16, 22, 31), "      0.00");
      })
      .keys({'5', kEnter, '1', kEnter, kEsc});
  run();
  EXPECT_TRUE(items_in_file().empty());
  // A stray append would lengthen the file even if the header's record count stayed at zero.
  EXPECT_EQ(std::filesystem::file_size(dir_->path() / "ITENS.dbf"), 195u);
}

}  // namespace
}  // namespace apptest
