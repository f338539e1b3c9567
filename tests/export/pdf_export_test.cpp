// The order sheet of the real program, read back by poppler (pdftotext for
// every value and the total, pdfinfo for the pages, pdffonts for the fonts).
#include <filesystem>
#include <set>

#include "app/export/brazilian_text.h"
#include "tests/export/sheet_fixture.h"
#include "tests/table/table_fixture.h"

namespace {

namespace fs = std::filesystem;
using clitest::run_program;
using sheettest::squeezed_lines;
using sheettest::words;
using tabletest::item;

const std::string kHeadingRow = "Código Descrição Qtd Preço unit. (R$) Total (R$)";

class PdfExport : public clitest::CliTest {
 protected:
  // Exports the table in the current directory to sheet.pdf; fails the test when the program does.
  std::string export_pdf(std::vector<std::string> extra = {"--title=Padaria Pão Quente"}) {
    std::vector<std::string> args = {"--export=pdf", "--output=sheet.pdf"};
    args.insert(args.end(), extra.begin(), extra.end());
    clitest::Run r = run_program(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    return "sheet.pdf";
  }

  static int pages(const std::string& pdf) {
    for (const std::string& line : squeezed_lines(sheettest::run("pdfinfo '" + pdf + "'"))) {
      std::vector<std::string> fields = words(line);
      if (fields.size() == 2 && fields[0] == "Pages:") return std::stoi(fields[1]);
    }
    return 0;
  }

  static std::vector<std::string> page(const std::string& pdf, int number) {
    std::string n = std::to_string(number);
    return squeezed_lines(
        sheettest::run("pdftotext -layout -enc UTF-8 -f " + n + " -l " + n + " '" + pdf + "' -"));
  }

  std::string heading() const { return "Padaria Pão Quente Data: " + sheettest::today(); }
};

TEST_F(PdfExport, EveryValueAndTheTotalReadBack) {
  struct Case {
    const char* name;
    std::vector<std::string> records;
    std::vector<std::string> options;
    std::vector<std::string> rows;  // as pdftotext lays them out, blanks squeezed
  };
  const Case cases[] = {
      {"one live item, a removed one left out",
       {item(' ', "1", "Caneta azul", "12.50", "3", "20261222"),
        item('*', "2", "Removido", "5.00", "1", "20261222")},
       {},
       {"1 Caneta azul 3 12,50 37,50", "1 item Total do pedido R$ 37,50"}},
      {"letters of code page 437",
       {item(' ', "1",
             "A\x87\xA3"
             "car",
             "4.50", "2", "20261201"),
        item(' ', "2", "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F", "1.00", "1",
             "20261201"),
        item(' ', "3", "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D", "1.00", "1", ""),
        item(' ', "4", "\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xAD\xAE\xAF", "0.01", "1", ""),
        item(' ', "5", "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF", "1.00", "1", ""),
        item(' ', "6", "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE", "1.00", "1", "")},
       {},
       {"1 Açúcar 2 4,50 9,00", "2 ÇüéâäàåçêëèïîìÄÅ 1 1,00 1,00", "3 ÉæÆôöòûùÿÖÜ¢£¥ 1 1,00 1,00",
        "4 áíóúñÑªº¿¡«» 1 0,01 0,01", "5 αßΓπΣσµτΦΘΩδ∞φε∩ 1 1,00 1,00", "6 ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ 1 1,00 1,00",
        "6 itens Total do pedido R$ 13,01"}},
      {"code page 850, as a spreadsheet writes the table",
       {item(' ', "1",
             "P\xC6o de a\x87\xA3"
             "car",
             "3.20", "5", "20261222")},
       {"--codepage=850"},
       {"1 Pão de açúcar 5 3,20 16,00", "1 item Total do pedido R$ 16,00"}},
      {"the largest values the fields hold",
       {item(' ', "9999", "Maior", "999999.99", "999", "20261222"),
        item(' ', "-999", "Menor", "-99999.99", "999", "")},
       {},
       {"9999 Maior 999 999.999,99 998.999.990,01", "-999 Menor 999 -99.999,99 -99.899.990,01",
        "2 itens Total do pedido R$ 899.100.000,00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sheettest::write_table(c.records);
    std::vector<std::string> options = c.options;
    options.push_back("--title=Padaria Pão Quente");
    std::string pdf = export_pdf(options);
    ASSERT_EQ(pages(pdf), 1);
    std::vector<std::string> expected = {heading(), kHeadingRow};
    expected.insert(expected.end(), c.rows.begin(), c.rows.end());
    expected.push_back("Página 1 de 1");
    EXPECT_EQ(page(pdf, 1), expected);
  }
}

TEST_F(PdfExport, TheEmptyOrderIsOnePageWithATotalOfZero) {
  fs::copy_file(testsupport::shipped_table(), "ITENS.dbf");
  std::string pdf = export_pdf();
  ASSERT_EQ(pages(pdf), 1);
  EXPECT_EQ(page(pdf, 1), (std::vector<std::string>{heading(), kHeadingRow, "Nenhum item",
                                                    "0 itens Total do pedido R$ 0,00", "Página 1 de 1"}));
}

// Every item once, in file order, across the pages; each page with the heading
// and the heading row on top and its number under; the total after the last item.
TEST_F(PdfExport, ALongOrderBreaksAcrossPagesWithTheHeadingRepeated) {
  sheettest::write_table(sheettest::numbered_records(100));
  std::string pdf = export_pdf();
  int count = pages(pdf);
  ASSERT_GE(count, 2);
  std::vector<std::string> items;
  pedido::exports::Decimal total{0, 2};
  for (int i = 1; i <= 100; ++i) {
    pedido::exports::Decimal price{(12 + i * 987) * 100 + i * 37 % 100, 2};
    pedido::exports::Decimal line{price.units * (i % 7 + 1), 2};
    total.units += line.units;
    char description[32];
    std::snprintf(description, sizeof description, "Produto %010d", i);
    items.push_back(std::to_string(i) + " " + description + " " + std::to_string(i % 7 + 1) + " " +
                    pedido::exports::brazilian_number(price) + " " + pedido::exports::brazilian_number(line));
  }
  std::vector<std::string> shown;
  for (int number = 1; number <= count; ++number) {
    SCOPED_TRACE(number);
    std::vector<std::string> lines = page(pdf, number);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], heading());
    EXPECT_EQ(lines[1], kHeadingRow);
    EXPECT_EQ(lines.back(), "Página " + std::to_string(number) + " de " + std::to_string(count));
    size_t body_end = lines.size() - (number == count ? 2 : 1);
    EXPECT_GT(body_end, 2u) << "a page without items";
    shown.insert(shown.end(), lines.begin() + 2, lines.begin() + static_cast<std::ptrdiff_t>(body_end));
    if (number == count) {
      EXPECT_EQ(lines[lines.size() - 2],
                "100 itens Total do pedido " + pedido::exports::brazilian_currency(total));
    }
  }
  EXPECT_EQ(shown, items);
}

// Around the count of items that fills a page, the total always has an item
// above it on its page.
TEST_F(PdfExport, TheTotalNeverStandsAloneOnAPage) {
  for (int count = 36; count <= 40; ++count) {
    SCOPED_TRACE(count);
    sheettest::write_table(sheettest::numbered_records(count));
    std::string pdf = export_pdf();
    std::vector<std::string> last = page(pdf, pages(pdf));
    ASSERT_GE(last.size(), 5u);
    EXPECT_TRUE(last[last.size() - 3].starts_with(std::to_string(count) + " Produto"))
        << last[last.size() - 3];
    EXPECT_TRUE(last[last.size() - 2].starts_with(std::to_string(count) + " itens Total do pedido"));
  }
}

TEST_F(PdfExport, ADescriptionWiderThanItsColumnWrapsWithoutLosingAWord) {
  std::string description;
  for (int i = 1; i <= 12; ++i) description += "palavra" + std::to_string(i) + " ";
  description += std::string(90, 'W');  // a word wider than the column by itself
  sheettest::write_wide_table(254, description);
  std::vector<std::string> lines = page(export_pdf(), 1);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(words(lines[2]).front(), "7");
  std::string shown;
  for (size_t i = 2; i + 2 < lines.size(); ++i) {
    std::vector<std::string> line = words(lines[i]);
    if (i == 2)
      line = std::vector<std::string>(line.begin() + 1, line.end() - 3);  // code; quantity, price, total
    for (const std::string& w : line) shown += w + (w.back() == 'W' ? "" : " ");
  }
  EXPECT_EQ(shown, description);
  EXPECT_GT(lines.size(), 6u) << "the description did not wrap";
  EXPECT_EQ(lines[lines.size() - 2], "1 item Total do pedido R$ 1,00");
}

// Letters past the PDF's one-byte encoding (Greek, box drawing) come in a
// font subset of their own: still DejaVu Sans, still embedded.
TEST_F(PdfExport, DejaVuSansIsTheOnlyFontAndItIsEmbedded) {
  sheettest::write_table({item(' ', "1",
                               "A\x87\xA3"
                               "car",
                               "4.50", "2", "20261201"),
                          item(' ', "2", "\xE0\xE1\xE2 \xC9\xCD\xBB", "1.00", "1", "")});
  std::vector<std::string> fonts = squeezed_lines(sheettest::run("pdffonts " + export_pdf()));
  ASSERT_GT(fonts.size(), 4u) << "the letters past the one-byte encoding in a subset of their own";
  std::set<std::string> names;
  for (size_t i = 2; i < fonts.size(); ++i) {
    std::vector<std::string> columns = words(fonts[i]);
    names.insert(columns.front().substr(columns.front().find('+') + 1));  // the subset's tag dropped
    // emb, sub, uni: embedded, as a subset, with a map back to Unicode.
    EXPECT_EQ(std::vector<std::string>(columns.end() - 5, columns.end() - 2),
              (std::vector<std::string>{"yes", "yes", "yes"}))
        << fonts[i];
  }
  EXPECT_EQ(names, (std::set<std::string>{"DejaVuSans", "DejaVuSans-Bold"}));
}

// Without DejaVu Sans the sheet would be laid out in another font's metrics
// and embed that one: no sheet, and a line that names the package.
TEST_F(PdfExport, WithoutDejaVuSansNoSheetIsWritten) {
  sheettest::write_table(sheettest::numbered_records(1));
  tabletest::write_file("no-fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  clitest::Run r =
      sheettest::run_behind("FONTCONFIG_FILE=\"$PWD/no-fonts.conf\"", {"--export=pdf", "--output=sheet.pdf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pedido: the font DejaVu Sans is not installed (Debian package fonts-dejavu-core)\n");
  EXPECT_FALSE(fs::exists("sheet.pdf"));
}

// The label is the directory's name unless --title gives one; a relative
// --output names a file where the command was given, not in DIRECTORY.
TEST_F(PdfExport, TheLabelIsTheDirectorysNameAndTheOutputLandsWhereTheCommandWasGiven) {
  fs::create_directory("Pedido 42");
  fs::copy_file(testsupport::shipped_table(), "Pedido 42/ITENS.dbf");
  clitest::Run r = run_program({"--export=pdf", "--output=sheet.pdf", "Pedido 42"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists("Pedido 42/sheet.pdf"));
  EXPECT_EQ(page("sheet.pdf", 1).front(), "Pedido 42 Data: " + sheettest::today());
}

}  // namespace
