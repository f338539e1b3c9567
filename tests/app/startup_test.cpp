// Start-up, the grid, the total and shutdown, as the user sees them.

#include <filesystem>

#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/core/routines.h"
#include "runtime/text/date.h"
#include "runtime/text/strings.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using namespace rt::key;

constexpr rt::Attr kBlackOnWhite = rt::make_attr(0, 7);
constexpr rt::Attr kHighlight = rt::make_attr(15, 4);
constexpr rt::Attr kTotalBar = rt::make_attr(0, 15);
// Compared with row 24 character for character: 78 characters, centred in 80 columns.
const std::string kKeyHelp =
    rt::PADC("<Insert>inclui   <ENTER>altera   <Del>apaga   <BaskSpace>zera tudo   <ESC>sair", 80);

// An item row as the grid draws it: margins, cells and the bars between them.
std::string grid_row(const std::string& cod, const std::string& descr, const std::string& preco,
                     const std::string& qtd, const std::string& total, const std::string& data) {
  // The parts add up to 78 columns, drawn from screen column 1: 1 + 6, then a 3-wide bar before
  // each of 20, 10, 3, 11 and 10, then 2. The bars therefore fall on columns 9, 32, 45, 51 and 65.
  // Texts arrive already formatted; only the padding is done here.
  return " " + rt::PADL(cod, 6) + " \xB3 " + rt::PADR(descr, 20) + " \xB3 " + rt::PADL(preco, 10) + " \xB3 " +
         rt::PADL(qtd, 3) + " \xB3 " + rt::PADL(total, 11) + " \xB3 " + rt::PADR(data, 10) + "  ";
}

class Startup : public AppTest {};

TEST_F(Startup, EmptyTableOpensTheEntryFormThenShowsTheEmptyGrid) {
  term()
      .check([](const rt::Screen& s) {
        EXPECT_EQ(row(s, 0), rt::PADC("Pedido feito com DbEdit - By QOR - " +
                                          std::string(pedido::kMakerTelephone) + " WhatsApp",
                                      80));
        EXPECT_EQ(s.at(0, 0).attr, kBlackOnWhite);
        EXPECT_EQ(row(s, 1), std::string(80, ' '));
        EXPECT_EQ(s.at(1, 40).attr, rt::make_attr(15, 1));
        EXPECT_EQ(row(s, 24), rt::PADC("Incluindo produto...", 80));
        // A new item is offered with code 1 in an empty table, and with quantity 1. The code value
        // starts at column 9 and the price at 41, the cells tested below.
        EXPECT_EQ(cells(s, 21, 2, 58), "Codigo:   1 " + std::string(20, ' ') + " Preco:      0.00 Qtd:  1");
        EXPECT_EQ(s.at(21, 9).attr, kHighlight);                // the code field being edited
        EXPECT_EQ(s.at(21, 41).attr, rt::make_attr(2, 15));     // the price field, not edited
        EXPECT_EQ(cells(s, 21, 64, 78), std::string(15, ' '));  // zero total: a blank bar
        EXPECT_EQ(s.at(21, 64).attr, kTotalBar);
        EXPECT_EQ(s.cursor.row, 21);
        EXPECT_EQ(s.cursor.col, 9);
        EXPECT_NE(s.cursor.shape, 0);
      })
      .keys({kEsc})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(row(s, 3).substr(1, 78), " Codigo   " + rt::PADR("Descricao", 20) + "   " +
                                               rt::PADR("Preco", 10) + "   Qtd   " + rt::PADR("Total", 11) +
                                               "   " + rt::PADR("Data", 10) + "  ");
        std::string rule(78, '\xCD');
        // The row is taken from screen column 1, so column 9 is index 8; the joints stand in line
        // with the bars of grid_row.
        for (int c : {9, 32, 45, 51, 65}) rule[static_cast<size_t>(c - 1)] = '\xD1';
        EXPECT_EQ(row(s, 4).substr(1, 78), rule);
        // The empty row still shows a price of 0.00 and the slashes of a blank date, while code,
        // quantity and total are left empty. The row below it has bars only.
        EXPECT_EQ(row(s, 5).substr(1, 78), grid_row("", "", "0.00", "", "", "  /  /    "));
        EXPECT_EQ(s.at(5, 34).attr, kBlackOnWhite);
        EXPECT_EQ(s.at(5, 7).attr, kHighlight);
        EXPECT_EQ(row(s, 6).substr(1, 78), grid_row("", "", "", "", "", ""));
        EXPECT_EQ(s.at(3, 0).attr, rt::kWhiteOnBlack);  // outside the grid: never painted
        EXPECT_EQ(cells(s, 21, 0, 63), std::string(64, ' '));
        EXPECT_EQ(s.at(21, 64).attr, kTotalBar);
        EXPECT_EQ(row(s, 24), kKeyHelp);
        EXPECT_EQ(s.cursor.shape, 0);
      })
      .keys({kEsc});
  run();
  const rt::Screen& end = rt::console().screen;
  for (int r = 0; r < 25; ++r) EXPECT_EQ(row(end, r), std::string(80, ' '));
  EXPECT_EQ(end.at(10, 10).attr, rt::kWhiteOnBlack);
  EXPECT_EQ(end.cursor.row, 0);
  EXPECT_EQ(end.cursor.col, 0);
  // 194 bytes of header and the end mark: the cancelled form added no record.
  EXPECT_EQ(std::filesystem::file_size(dir_->path() / "ITENS.dbf"), 195u);
  EXPECT_TRUE(errors().empty());
}

TEST_F(Startup, ShowsTheLastFourteenItemsWithTheLastCurrentAndHidesMarkedOnes) {
  std::vector<Item> items;
  // Item 19 alone is marked. Codes 6 to 18 stand on rows 5 to 17, and item 20 follows directly on
  // row 18, the last of the fourteen.
  for (int i = 1; i <= 20; ++i)
    items.push_back(
        {static_cast<double>(i), "Item " + std::to_string(i), 1.5, 2, rt::make_date(2023, 12, 25), i == 19});
  store_items(items);
  term().keys({kEsc}).check([](const rt::Screen& s) {
    // 19 live items: the last 14 are 6..18 and 20.
    EXPECT_EQ(row(s, 5).substr(1, 78), grid_row("6", "Item 6", "1.50", "2", "3,00", "12/25/2023"));
    EXPECT_EQ(row(s, 17).substr(1, 78), grid_row("18", "Item 18", "1.50", "2", "3,00", "12/25/2023"));
    EXPECT_EQ(row(s, 18).substr(1, 78), grid_row("20", "Item 20", "1.50", "2", "3,00", "12/25/2023"));
    EXPECT_EQ(s.at(18, 7).attr, kHighlight);
    EXPECT_EQ(s.at(17, 7).attr, kBlackOnWhite);
    // 19 live items at 1.5 x 2 = 3,00 each make 57,00: the total takes in the five above the grid
    // and leaves out item 19.
    EXPECT_EQ(cells(s, 21, 64, 78), " R$      57,00 ");
  });
  term().keys({kEsc});
  run();
}

TEST_F(Startup, FewItemsFillTheFirstRowsAndPicturesShowTheirEdgeCases) {
  // Zero code, quantity and total are drawn blank, but a zero price as 0.00. The marked item 8
  // leaves no gap: item 9 follows on row 7. Prices use a decimal point, totals a decimal comma.
  store_items({{0, "Zero code", 0, 0, {}, false},
               {7, "Thousands", 1234.5, 1, rt::make_date(2024, 1, 2), false},
               {8, "Gone", 5, 5, {}, true},
               {9, "Milhao", 1000, 999, rt::make_date(2024, 1, 3), false}});
  term().keys({kEsc}).check([](const rt::Screen& s) {
    EXPECT_EQ(row(s, 5).substr(1, 78), grid_row("", "Zero code", "0.00", "", "", "  /  /    "));
    EXPECT_EQ(row(s, 6).substr(1, 78), grid_row("7", "Thousands", "1,234.50", "1", "1.234,50", "01/02/2024"));
    EXPECT_EQ(row(s, 7).substr(1, 78),
              grid_row("9", "Milhao", "1,000.00", "999", "999.000,00", "01/03/2024"));
    EXPECT_EQ(row(s, 8).substr(1, 78), grid_row("", "", "", "", "", ""));
    EXPECT_EQ(s.at(7, 7).attr, kHighlight);
    // 1234.5 + 999000 = 1,000,234.50: the "$" position carries the millions digit.
    EXPECT_EQ(cells(s, 21, 64, 78), " R1 000.234,50 ");
  });
  term().keys({kEsc});
  run();
}

// The open given up (Default in the error box; the fixture's handler answers
// so): the title, the band and the key help reach the terminal although the
// browse returns at once; then the screen is cleared.
TEST_F(Startup, OpenGivenUpShowsTheStartUpScreenThenClears) {
  std::filesystem::remove(dir_->path() / "ITENS.dbf");
  run();
  // ASSERT rather than EXPECT, since the next line indexes the list.
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0].number(), 1001);
  // presented() still has the screen shown before the clearing; console().screen, read further
  // down, has the cleared one.
  const rt::Screen& shown = term().presented();
  ASSERT_EQ(shown.rows(), 25);
  EXPECT_EQ(row(shown, 0), rt::PADC("Pedido feito com DbEdit - By QOR - " +
                                        std::string(pedido::kMakerTelephone) + " WhatsApp",
                                    80));
  EXPECT_EQ(shown.at(0, 0).attr, kBlackOnWhite);
  EXPECT_EQ(row(shown, 1), std::string(80, ' '));
  EXPECT_EQ(shown.at(1, 40).attr, rt::make_attr(15, 1));
  for (int r = 2; r <= 23; ++r) EXPECT_EQ(row(shown, r), std::string(80, ' ')) << "row " << r;  // no grid
  EXPECT_EQ(row(shown, 24), kKeyHelp);
  EXPECT_EQ(shown.at(24, 0).attr, kBlackOnWhite);
  const rt::Screen& end = rt::console().screen;
  for (int r = 0; r < 25; ++r) EXPECT_EQ(row(end, r), std::string(80, ' '));
  EXPECT_EQ(end.cursor.row, 0);
  EXPECT_EQ(end.cursor.col, 0);
  EXPECT_FALSE(std::filesystem::exists(dir_->path() / "ITENS.dbf"));
}

// Counts the handler's calls by wrapping it.
class HandlerCalls : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The wrapper takes the handler's own name, so the browse calls it instead; mode, column and
    // result pass through unchanged, which leaves the program's behaviour as it was.
    rt::define_dbedit_function("F_QOR", [this](rt::DbeditMode mode, int column) {
      // Counted before forwarding: the handler opens the entry form inside its call, and the check
      // made while that form is up must already see the call.
      ++calls_;
      return pedido::F_QOR(mode, column);
    });
  }
  int calls_ = 0;
};

TEST_F(HandlerCalls, NavigationF1AndLettersEachCallTheHandlerOnce) {
  store_items({{1, "A", 1, 1, {}, false}, {2, "B", 2, 1, {}, false}, {3, "C", 3, 1, {}, false}});
  int before = 0;
  // Makes a check that counts the calls since the previous check and then moves the base on. The
  // inner lambda copies expected_new_calls because mark's parameter is gone when the check runs;
  // before is shared by reference, so the checks depend on running in order.
  auto mark = [&](int expected_new_calls) {
    return [&, expected_new_calls](const rt::Screen&) {
      EXPECT_EQ(calls_ - before, expected_new_calls);
      before = calls_;
    };
  };
  // Start: idle call opens the form; Esc -> refresh -> idle call (result 1).
  term().check(mark(1)).keys({kEsc}).check(mark(1));
  // Written out because the highlight is tested too; before is moved on by hand, or the next mark
  // would count this call again.
  term().keys({kUp}).check([&](const rt::Screen& s) {
    EXPECT_EQ(s.at(6, 7).attr, kHighlight);
    EXPECT_EQ(calls_ - before, 1);
    before = calls_;
  });
  term().keys({kF1}).check(mark(1));
  term().keys({'x'}).check(mark(1));
  term().keys({kCtrlPgUp}).check([&](const rt::Screen& s) {
    EXPECT_EQ(s.at(5, 7).attr, kHighlight);
    EXPECT_EQ(calls_ - before, 1);
    before = calls_;
  });
  // No count is taken here: this step tests only that the highlight changes column and stays on
  // row 5.
  term().keys({kRight}).check([&](const rt::Screen& s) {
    EXPECT_EQ(s.at(5, 20).attr, kHighlight);  // the description column
    EXPECT_EQ(s.at(5, 7).attr, kBlackOnWhite);
  });
  term().keys({kEsc});
  run();
}

}  // namespace
}  // namespace apptest
