// The catalogue's readers, file by file: what a CSV file or a DBF table gives,
// as products in code order with their descriptions in the table's code page;
// the price forms; and the F2 list's narrowing over the products.
#include <gtest/gtest.h>

#include "app/catalog/catalog_files.h"
#include "app/catalog/product_filter.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/table/table_fixture.h"

namespace {

using pedido::catalog::Catalog;
using pedido::catalog::read_catalog;

// The products as "code|description in UTF-8|cents", one a line.
std::string listed(const Catalog& c) {
  // Goes by products() in its own order, so the tests see the sorting too; text is turned into
  // UTF-8 so that expected strings read the same for every code page.
  std::string out;
  for (const auto& p : c.products())
    out += std::to_string(p.code) + "|" + rt::code_page_to_utf8(c.page(), c.description(p)) + "|" +
           std::to_string(p.cents) + "\n";
  return out;
}

class CatalogFiles : public testsupport::RuntimeTest {
 protected:
  // Files are written under a bare name and read back through dir_, so this must be the directory
  // in use while a test runs.
  testsupport::TempDir dir_;
};

TEST_F(CatalogFiles, CsvFilesInEveryFormTheyComeIn) {
  struct Case {
    std::string name, bytes;
    rt::CodePage page;
    std::string products;
  };
  // Columns are found by their heading, whatever its case, accents or place, and products come out
  // by code. One literal is broken after \xFA because the letters c and a that follow would be
  // taken as more hex digits.
  const Case cases[] = {
      {"UTF-8, a BOM, CRLF, other order, other columns",
       "\xEF\xBB\xBF"
       "Preço,Marca,Código,Descrição\r\n"
       "2.50,X,7,Pão francês\r\n"
       "10,Y,3,Café\r\n",
       rt::CodePage::k850, "3|Café|1000\n7|Pão francês|250\n"},
      {"semicolons and decimal commas, a quoted field, a blank row",
       "COD;DESCRICAO;PRECO\n12;\"Arroz; 5 kg\";\"18,9\"\n;;\n1;Feijão;1.234,50\n", rt::CodePage::k1252,
       "1|Feijão|123450\n12|Arroz; 5 kg|1890\n"},
      {"commas with decimal commas quoted, as LibreOffice in pt-BR writes them",
       "cod,descricao,preco\n5,\"Caneta \"\"azul\"\"\",\"12,50\"\n6,\"Duas\nlinhas\",\"1.000,00\"\n",
       rt::CodePage::k850, "5|Caneta \"azul\"|1250\n6|Duas linhas|100000\n"},
      {"Windows-1252 (not UTF-8), thousands with a comma",
       "CODIGO,DESCRICAO,PRECO\n9,A\xE7\xFA"
       "car,\"1,234.50\"\n8,Ma\xE7\xE3,0\n",
       rt::CodePage::k850, "8|Maçã|0\n9|Açúcar|123450\n"},
      {"code page 437 lacks ã and õ: the unaccented letter", "COD,DESCRICAO,PRECO\n1,Pão e limões,1\n",
       rt::CodePage::k437, "1|Pao e limoes|100\n"},
      {"a description longer than the field is kept whole (the form cuts it)",
       "COD,DESCRICAO,PRECO\n0042,Um nome de produto bem mais longo que vinte,999999.99\n",
       rt::CodePage::k850, "42|Um nome de produto bem mais longo que vinte|99999999\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tabletest::write_file("p.csv", c.bytes);
    pedido::catalog::Reading r = read_catalog((dir_ / "p.csv").string(), c.page, false);
    // Stops here if reading failed, since the catalogue is dereferenced below; the first problem
    // is printed when there is one.
    ASSERT_TRUE(r.catalog) << (r.problems.empty() ? "" : r.problems[0].what);
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(listed(*r.catalog), c.products);
  }
}

TEST_F(CatalogFiles, DbfTableLeavesMarkedRecordsOutAndKeepsItsCodePage) {
  // ITENS' own layout has the three fields (and two more, which are ignored).
  tabletest::write_file("produtos.dbf", tabletest::start_file({
                                            tabletest::item(' ', "20", "P\xC6o", "2.50", "1", "20260101"),
                                            tabletest::item('*', "21", "Removido", "1.00", "1", "20260101"),
                                            tabletest::item(' ', "3", "Caf\x82", "10.00", "1", "20260101"),
                                        }));
  pedido::catalog::Reading r = read_catalog((dir_ / "produtos.dbf").string(), rt::CodePage::k850, false);
  ASSERT_TRUE(r.catalog) << r.problems[0].what;
  EXPECT_EQ(listed(*r.catalog), "3|Café|1000\n20|Pão|250\n");
  ASSERT_NE(r.catalog->find(20), nullptr);
  // The description comes back in the table's own bytes; 0xC6 is ã in code page 850.
  EXPECT_EQ(r.catalog->description(*r.catalog->find(20)), "P\xC6o");
  // The marked record was left out, and find answers null for a code it does not have.
  EXPECT_EQ(r.catalog->find(21), nullptr);
}

TEST(CatalogPrices, DecimalPointOrCommaAsTheTextShows) {
  struct Case {
    std::string text;
    int64_t cents;  // -1: refused
    std::string why;
  };
  // With both separators, the last is the decimal one and the other groups thousands; a lone
  // separator is decimal. So 12.500 passes as 12.50 with a spare zero, 1,234 has three decimals
  // and is refused, and 1.234.567,8 is well formed but over the limit.
  const Case cases[] = {
      {"12,50", 1250, ""},
      {"12.50", 1250, ""},
      {"18,9", 1890, ""},
      {"1.234,50", 123450, ""},
      {"1,234.50", 123450, ""},
      {"1.234.567,8", -1, "is not a number from 0 to 999,999.99"},
      {"999999.99", 99999999, ""},
      {"0", 0, ""},
      {",5", 50, ""},
      {"7.", 700, ""},
      {"12.500", 1250, ""},
      {"1,234", -1, "has more than two decimals"},  // a decimal comma: 1.234
      {"3.333", -1, "has more than two decimals"},
      {"1000000", -1, "is not a number from 0 to 999,999.99"},
      {"-1", -1, "is not a number from 0 to 999,999.99"},
      {"R$ 5", -1, "is not a number from 0 to 999,999.99"},
      {"1.23.4", -1, "is not a number from 0 to 999,999.99"},
      {"12,34,5", -1, "is not a number from 0 to 999,999.99"},
      {"", -1, "is not a number from 0 to 999,999.99"},
  };
  for (const Case& c : cases) {
    int64_t cents = -1;
    std::string why;
    bool ok = pedido::catalog::csv::price_cents(c.text, cents, why);
    // An expected value from 0 up means success, so a price of 0 is accepted, not refused.
    EXPECT_EQ(ok, c.cents >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(cents, c.cents) << c.text;
    }
    // The reason must stay empty on success.
    EXPECT_EQ(why, c.why) << c.text;
  }
}

TEST(CatalogList, NarrowsByDescriptionWithoutAccentsOrByCodeStart) {
  Catalog c(rt::CodePage::k850);
  c.add(12, "P\xC6o franc\x88s", 100);  // Pão francês
  c.add(7, "PAPEL A4", 2000);
  c.add(120, "Caf\x82", 1000);  // Café
  c.add(3, "Limao", 50);
  // finish comes after the last add and before the filter is built; the products, added out of
  // order, are then in code order.
  c.finish();
  auto codes = [&](const pedido::catalog::ProductFilter& f) {
    std::string out;
    // matches() gives positions in products(), not codes.
    for (uint16_t k : f.matches()) out += std::to_string(c.products()[k].code) + " ";
    return out;
  };
  pedido::catalog::ProductFilter f(c, 15);
  EXPECT_EQ(codes(f), "3 7 12 120 ");
  // end() moves to the last match, so that the typing below takes the highlighted product out of
  // the list.
  f.end();
  EXPECT_EQ(f.selected()->code, 120);
  for (char k : std::string("pa")) f.type(static_cast<uint8_t>(k));
  EXPECT_EQ(codes(f), "7 12 ");
  EXPECT_EQ(f.selected()->code, 7);  // the highlighted one is gone: the first
  f.type('o');
  EXPECT_EQ(codes(f), "12 ");  // "pao" finds "Pão"
  // erase returns false once nothing typed is left, so the loop clears the text.
  while (f.erase()) {
  }
  // Case and accents are ignored on both sides: CAFé finds Café.
  for (char k : std::string("CAF\x82")) f.type(static_cast<uint8_t>(k));  // "CAFé" typed, é in code page 437
  EXPECT_EQ(codes(f), "120 ");
  while (f.erase()) {
  }
  f.type('1');
  EXPECT_EQ(codes(f), "12 120 ");  // codes that start with 1
  f.type('2');
  f.type('0');
  EXPECT_EQ(codes(f), "120 ");
  // 1209 matches nothing, and with no match there is no selection: selected() is null and must be
  // tested before use.
  f.type('9');
  EXPECT_EQ(f.selected(), nullptr);
}

}  // namespace
