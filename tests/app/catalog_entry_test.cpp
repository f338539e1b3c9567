// The entry form with a catalogue: the lookup of the typed code, the message
// for a code the catalogue lacks, and the F2 list; checked on the screen and in
// the file. Without a catalogue F2 is a key like any other the form ignores.

#include "app/catalog/catalog.h"
#include "runtime/console/keys.h"
#include "runtime/text/strings.h"
#include "tests/app/app_fixture.h"

namespace apptest {
namespace {

using namespace rt::key;

class CatalogEntry : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    auto products = std::make_unique<pedido::catalog::Catalog>(rt::CodePage::k437);
    products->add(30, "Limao", 75);
    products->add(7, "Caneta azul", 250);
    products->add(12, "Caf\x82 torrado em gr\x84os finos", 1890);  // longer than the field
    products->finish();
    pedido::catalog::use_catalog(std::move(products));
  }
  void TearDown() override {
    pedido::catalog::use_catalog(nullptr);
    AppTest::TearDown();
  }
  static std::string message(const rt::Screen& s) { return row(s, 24); }
};

const std::string kFormMessage = rt::PADC("Incluindo produto...   <F2> lista de produtos", 80);

TEST_F(CatalogEntry, KnownCodeFillsTheFormAndUnknownCodeKeepsTheUserInTheField) {
  store_items({{1, "Old", 1, 1, today(), false}});
  term()
      .check([](const rt::Screen& s) {
        EXPECT_EQ(message(s), kFormMessage);
        EXPECT_EQ(cells(s, 21, 9, 12), "   2");  // the code offered is still LASTREC() + 1
      })
      .keys({'9', '9', kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(message(s), rt::PADC("Produto n\xE3o cadastrado", 80));
        EXPECT_EQ(s.at(24, 30).glyphs, rt::Glyphs::kLatin);  // ã, which code page 437 lacks
        EXPECT_EQ(s.at(24, 30).attr, rt::make_attr(0, 7));
        EXPECT_EQ(cells(s, 21, 9, 12), "99  ");
        EXPECT_EQ(s.cursor.col, 11);  // still in the code field, as typed
        EXPECT_EQ(cells(s, 21, 14, 33), std::string(20, ' '));
      })
      .keys({'7'})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(message(s), kFormMessage);  // the next key cleared it and was typed
        EXPECT_EQ(cells(s, 21, 9, 12), "7   ");
      })
      .keys({kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 21, 14, 33), rt::PADR("Caneta azul", 20));
        EXPECT_EQ(cells(s, 21, 41, 50), "      2.50");
        EXPECT_EQ(cells(s, 21, 56, 58), "  1");
        EXPECT_EQ(s.cursor.col, 56);
      })
      .keys({'3', kUp, kUp})  // back over price and description to the code field
      .keys({'1', '2', kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 21, 14, 33), "Caf\x82 torrado em gr\x84o");  // cut to the field
        EXPECT_EQ(s.at(21, 17).glyphs, rt::Glyphs::kTable);
        EXPECT_EQ(cells(s, 21, 41, 50), "     18.90");
        EXPECT_EQ(cells(s, 21, 56, 58), "  1");  // the quantity back to 1
      })
      .keys({'2', kEnter})
      .keys({kEsc, kEsc});
  run();
  std::vector<Item> items = items_in_file();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1], (Item{12, "Caf\x82 torrado em gr\x84o", 18.9, 2, today(), false}));
}

TEST_F(CatalogEntry, F2ListsNarrowsAndGivesTheScreenBack) {
  auto before = std::make_shared<rt::Screen>();
  term()
      .check([before](const rt::Screen& s) { *before = s; })
      .keys({kF2})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(s.at(3, 19).ch, 0xC9);  // the double frame over the grid
        EXPECT_EQ(s.at(19, 60).ch, 0xBC);
        EXPECT_EQ(cells(s, 4, 20, 59), "    7  Caneta azul                 2.50 ");
        EXPECT_EQ(s.at(4, 25).attr, rt::make_attr(15, 4));  // the first one highlighted
        EXPECT_EQ(cells(s, 5, 20, 59), "   12  Caf\x82 torrado em gr\x84o       18.90 ");
        EXPECT_EQ(s.at(5, 25).attr, rt::make_attr(0, 7));
        EXPECT_EQ(cells(s, 6, 20, 59), "   30  Limao                       0.75 ");
      })
      .text("CAF")
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 4, 20, 59), "   12  Caf\x82 torrado em gr\x84o       18.90 ");
        EXPECT_EQ(cells(s, 5, 20, 59), std::string(40, ' '));
        EXPECT_EQ(cells(s, 19, 21, 25), " CAF ");
      })
      .keys({kEsc})
      .check([before](const rt::Screen& s) { EXPECT_EQ(s, *before); })
      .keys({kF2, kDown, kEnter})
      .check([](const rt::Screen& s) {
        EXPECT_EQ(cells(s, 21, 9, 12), "  12");
        EXPECT_EQ(cells(s, 21, 41, 50), "     18.90");
        EXPECT_EQ(s.cursor.col, 56);     // the lookup ran and the read is in the quantity
        EXPECT_EQ(s.at(5, 20).ch, ' ');  // the list is gone
      })
      .keys({kF2})  // in the quantity field F2 does nothing
      .check([](const rt::Screen& s) { EXPECT_NE(s.at(3, 19).ch, 0xC9); })
      .keys({kEsc, kEsc});
  run();
  EXPECT_TRUE(items_in_file().empty());
}

class NoCatalogEntry : public AppTest {};

TEST_F(NoCatalogEntry, F2DoesNothing) {
  auto before = std::make_shared<rt::Screen>();
  term()
      .check([before](const rt::Screen& s) {
        *before = s;
        EXPECT_EQ(row(s, 24), rt::PADC("Incluindo produto...", 80));
      })
      .keys({kF2})
      .check([before](const rt::Screen& s) { EXPECT_EQ(s, *before); })
      .keys({kEsc, kEsc});
  run();
}

}  // namespace
}  // namespace apptest
