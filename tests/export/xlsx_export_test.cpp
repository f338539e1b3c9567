// The workbook of the real program, read back by openpyxl (each cell's value,
// type and format, the formulas and their cached values) and by LibreOffice
// (the values it shows, as CSV, in a Brazilian locale).
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/export/items.h"
#include "runtime/text/date.h"
#include "tests/export/sheet_fixture.h"
#include "tests/support/hex.h"
#include "tests/table/table_fixture.h"

namespace {

namespace fs = std::filesystem;
using clitest::run_program;
using tabletest::item;

// Code page 437 letters, quotes and a comma, an empty date, a removed item,
// and the largest values the fields hold, negative ones too.
std::vector<std::string> small_order() {
  // The removed item must leave no row behind: 9999 lands in row 4, straight after item 2 in row
  // 3. The first description is split into two literals because a hex escape takes every hex digit
  // after it, so "\xA3car" would swallow the "ca" as well.
  return {
      item(' ', "1",
           "A\x87\xA3"
           "car",
           "4.50", "2", "20261201"),
      item(' ', "2", "Caneta \"azul\", fina", "10.00", "3", ""),
      item('*', "3", "Removido", "5.00", "1", "20261222"),
      item(' ', "9999", "Maior", "999999.99", "999", "20261222"),
      item(' ', "-999", "Menor", "-99999.99", "999", "20260131"),
  };
}

using testsupport::hex;

class XlsxExport : public clitest::CliTest {
 protected:
  // Exports the table in the current directory to order.xlsx, behind `prefix` (see run_behind).
  std::string export_xlsx(const std::string& prefix = "") {
    // EXPECT rather than ASSERT, since an ASSERT can only stand in a function that returns void.
    // After a failed export the name is therefore still returned, and the reader is the next thing
    // to fail.
    clitest::Run r = sheettest::run_behind(prefix, {"--export=xlsx", "--output=order.xlsx"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return "order.xlsx";
  }

  // xlsx_cells.py's facts: "sheet", "freeze" and "width" lines, then a line
  // "cell REF TYPE PYTYPE VALUE FORMAT BOLD CACHED" per cell of `sheet`.
  static std::string facts(const std::string& xlsx, const std::string& sheet = "Itens") {
    return sheettest::run("/usr/bin/python3 " PEDIDO_SOURCE_DIR "/tests/export/xlsx_cells.py '" + xlsx +
                          "' '" + sheet + "'");
  }

  // The cells alone, by reference: "TYPE PYTYPE VALUE FORMAT BOLD CACHED".
  static std::map<std::string, std::string> cells(const std::string& xlsx,
                                                  const std::string& sheet = "Itens") {
    std::map<std::string, std::string> out;
    std::istringstream in(facts(xlsx, sheet));
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("cell\t")) continue;
      size_t ref_end = line.find('\t', 5);
      out[line.substr(5, ref_end - 5)] = line.substr(ref_end + 1);
    }
    return out;
  }
};

TEST_F(XlsxExport, EveryCellOfASmallOrderReadsBackTyped) {
  sheettest::write_table(small_order());
  EXPECT_EQ(facts(export_xlsx()),
            "sheet Itens\n"
            "sheet Pedido\n"
            "freeze A2\n"
            "width A 6.7109375\n"
            "width B 21.7109375\n"
            "width C 12.7109375\n"
            "width D 5.7109375\n"
            "width E 16.7109375\n"
            "width F 12.7109375\n"
            "cell\tA1\ts\tstr\t'COD'\tGeneral\tbold\t'COD'\n"
            "cell\tB1\ts\tstr\t'DESCRICAO'\tGeneral\tbold\t'DESCRICAO'\n"
            "cell\tC1\ts\tstr\t'PRECO'\tGeneral\tbold\t'PRECO'\n"
            "cell\tD1\ts\tstr\t'QTD'\tGeneral\tbold\t'QTD'\n"
            "cell\tE1\ts\tstr\t'TOTAL'\tGeneral\tbold\t'TOTAL'\n"
            "cell\tF1\ts\tstr\t'DATA'\tGeneral\tbold\t'DATA'\n"
            "cell\tA2\tn\tint\t1\t0\tplain\t1\n"
            "cell\tB2\ts\tstr\t'Açúcar'\tGeneral\tplain\t'Açúcar'\n"
            "cell\tC2\tn\tfloat\t4.5\t#,##0.00\tplain\t4.5\n"
            "cell\tD2\tn\tint\t2\t0\tplain\t2\n"
            "cell\tE2\tf\tstr\t'=C2*D2'\t#,##0.00\tplain\t9\n"
            "cell\tF2\td\tdatetime\tdatetime.datetime(2026, 12, 1, 0, 0)\tdd/mm/yyyy\tplain\t"
            "datetime.datetime(2026, 12, 1, 0, 0)\n"
            "cell\tA3\tn\tint\t2\t0\tplain\t2\n"
            "cell\tB3\ts\tstr\t'Caneta \"azul\", fina'\tGeneral\tplain\t'Caneta \"azul\", fina'\n"
            "cell\tC3\tn\tint\t10\t#,##0.00\tplain\t10\n"
            "cell\tD3\tn\tint\t3\t0\tplain\t3\n"
            "cell\tE3\tf\tstr\t'=C3*D3'\t#,##0.00\tplain\t30\n"
            "cell\tA4\tn\tint\t9999\t0\tplain\t9999\n"
            "cell\tB4\ts\tstr\t'Maior'\tGeneral\tplain\t'Maior'\n"
            "cell\tC4\tn\tfloat\t999999.99\t#,##0.00\tplain\t999999.99\n"
            "cell\tD4\tn\tint\t999\t0\tplain\t999\n"
            "cell\tE4\tf\tstr\t'=C4*D4'\t#,##0.00\tplain\t998999990.01\n"
            "cell\tF4\td\tdatetime\tdatetime.datetime(2026, 12, 22, 0, 0)\tdd/mm/yyyy\tplain\t"
            "datetime.datetime(2026, 12, 22, 0, 0)\n"
            "cell\tA5\tn\tint\t-999\t0\tplain\t-999\n"
            "cell\tB5\ts\tstr\t'Menor'\tGeneral\tplain\t'Menor'\n"
            "cell\tC5\tn\tfloat\t-99999.99\t#,##0.00\tplain\t-99999.99\n"
            "cell\tD5\tn\tint\t999\t0\tplain\t999\n"
            "cell\tE5\tf\tstr\t'=C5*D5'\t#,##0.00\tplain\t-99899990.01\n"
            "cell\tF5\td\tdatetime\tdatetime.datetime(2026, 1, 31, 0, 0)\tdd/mm/yyyy\tplain\t"
            "datetime.datetime(2026, 1, 31, 0, 0)\n"
            "cell\tB6\ts\tstr\t'Total do pedido'\tGeneral\tbold\t'Total do pedido'\n"
            "cell\tE6\tf\tstr\t'=SUM(E2:E5)'\t#,##0.00\tbold\t899100039\n");
}

TEST_F(XlsxExport, LibreOfficeInABrazilianLocaleShowsTheNumbersAndDatesAsThere) {
  sheettest::write_table(small_order());
  std::string xlsx = export_xlsx();
  // One conversion, in a profile of its own, so that it neither meets nor
  // waits for another LibreOffice; the filter's options: ';' between fields,
  // '"' around text, UTF-8, the cells as shown.
  std::string command =
      "LC_ALL=pt_BR.UTF-8 LANG=pt_BR.UTF-8 timeout 300 soffice -env:UserInstallation=file://" +
      fs::current_path().string() +
      "/profile --headless --norestore --convert-to "
      "'csv:Text - txt - csv (StarCalc):59,34,76,1,,1046,false,true,true' --outdir csv " +
      xlsx + " >/dev/null 2>&1 && cat csv/order.csv";
  // Row 2 ends in a bare ';' for its missing date. Its description is quoted, with the inner
  // quotes doubled, because it holds quotes itself; the comma is no separator here.
  EXPECT_EQ(sheettest::run(command),
            "COD;DESCRICAO;PRECO;QTD;TOTAL;DATA\n"
            "1;Açúcar;4,50;2;9,00;01/12/2026\n"
            "2;\"Caneta \"\"azul\"\", fina\";10,00;3;30,00;\n"
            "9999;Maior;999.999,99;999;998.999.990,01;22/12/2026\n"
            "-999;Menor;-99.999,99;999;-99.899.990,01;31/01/2026\n"
            ";Total do pedido;;;899.100.039,00;\n");
}

TEST_F(XlsxExport, EveryRowOfALongOrderHasItsFormulaAndTheSumCoversThemAll) {
  sheettest::write_table(sheettest::numbered_records(100));
  std::map<std::string, std::string> sheet = cells(export_xlsx());
  long long total = 0;
  // Amounts are compared as whole cents, rounded, so that binary fractions cannot make equal
  // prices differ or the running total drift.
  auto cents = [](const std::string& cached) { return std::llround(std::stod(cached) * 100); };
  for (int i = 1; i <= 100; ++i) {
    SCOPED_TRACE(i);
    std::string row = std::to_string(i + 1), qty = std::to_string(i % 7 + 1);
    // Price in cents and quantity follow the formulas of numbered_records and must change with
    // them. Item 1 costs 999 * 100 + 37 = 99937 cents, quantity 2, so row 2 totals 1998.74.
    long long price = (12 + i * 987) * 100 + i * 37 % 100;
    total += price * (i % 7 + 1);
    char description[32];
    std::snprintf(description, sizeof description, "Produto %010d", i);
    EXPECT_EQ(sheet["A" + row], "n\tint\t" + std::to_string(i) + "\t0\tplain\t" + std::to_string(i));
    EXPECT_EQ(sheet["B" + row],
              std::string("s\tstr\t'") + description + "'\tGeneral\tplain\t'" + description + "'");
    EXPECT_EQ(sheet["D" + row], "n\tint\t" + qty + "\t0\tplain\t" + qty);
    // The words are, by index, 0 type, 1 Python type, 2 value, 3 format, 4 bold or plain, 5 cached
    // value. The Python type of a price is not compared: item 100 costs 98712.00, which reads back
    // as an int.
    std::vector<std::string> c = sheettest::words(sheet["C" + row]), e = sheettest::words(sheet["E" + row]),
                             f = sheettest::words(sheet["F" + row]);
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0] + " " + c[3], "n #,##0.00");
    EXPECT_EQ(cents(c[2]), price);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0] + " " + e[2] + " " + e[3], "f '=C" + row + "*D" + row + "' #,##0.00");
    EXPECT_EQ(cents(e[5]), price * (i % 7 + 1));
    // A datetime prints with blanks inside its parentheses, so this cell splits into more than six
    // words; only its two types are checked.
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(f[0] + " " + f[1], "d datetime");
  }
  // One heading row and 100 items put the sum in row 102.
  std::vector<std::string> sum = sheettest::words(sheet["E102"]);
  ASSERT_EQ(sum.size(), 6u);
  EXPECT_EQ(sum[2], "'=SUM(E2:E101)'");
  EXPECT_EQ(cents(sum[5]), total);
  // No code stands beside the sum, and nothing follows it.
  EXPECT_EQ(sheet.count("A102") + sheet.count("A103") + sheet.count("E103"), 0u);
}

TEST_F(XlsxExport, TheEmptyOrderIsTheHeadingRowAndATotalOfZero) {
  fs::copy_file(testsupport::shipped_table(), "ITENS.dbf");
  std::map<std::string, std::string> sheet = cells(export_xlsx());
  // Six headings plus the label and the amount of the sum.
  EXPECT_EQ(sheet.size(), 8u);
  EXPECT_EQ(sheet["F1"], "s\tstr\t'DATA'\tGeneral\tbold\t'DATA'");
  EXPECT_EQ(sheet["B2"], "s\tstr\t'Total do pedido'\tGeneral\tbold\t'Total do pedido'");
  // Without items the sum is a plain number, not a formula: a range built as for other orders
  // would run from E2 to E1 and take in its own cell.
  EXPECT_EQ(sheet["E2"], "n\tint\t0\t#,##0.00\tbold\t0");
}

TEST_F(XlsxExport, AOneItemOrderSumsItsOneRow) {
  sheettest::write_table({item(' ', "1", "Caneta azul", "12.50", "3", "")});
  std::map<std::string, std::string> sheet = cells(export_xlsx());
  EXPECT_EQ(sheet.size(), 13u) << "six headings, five cells of the item (no date), two of the sum";
  EXPECT_EQ(sheet.count("F2"), 0u);
  EXPECT_EQ(sheet["E2"], "f\tstr\t'=C2*D2'\t#,##0.00\tplain\t37.5");
  EXPECT_EQ(sheet["B3"], "s\tstr\t'Total do pedido'\tGeneral\tbold\t'Total do pedido'");
  // A single item still gets a SUM, over a range of one cell.
  EXPECT_EQ(sheet["E3"], "f\tstr\t'=SUM(E2:E2)'\t#,##0.00\tbold\t37.5");
}

// The C library prints numbers with the locale's decimal mark; a workbook's
// XML takes only the point.
TEST_F(XlsxExport, NumbersAreWrittenWithAPointUnderADecimalCommaLocale) {
  sheettest::write_table(small_order());
  int status = 0;
  fs::create_directory("locales");
  testsupport::run_command("localedef -i pt_BR -f UTF-8 locales/pt_BR.UTF-8 2>&1", &status);
  // Stop here without the locale: the program would run on with the decimal point, and the test
  // would pass having shown nothing.
  ASSERT_EQ(status, 0) << "localedef cannot build pt_BR.UTF-8 (Debian package locales)";
  std::string locale = "LOCPATH=" + (fs::current_path() / "locales").string() + " LC_ALL=pt_BR.UTF-8";
  // Proves that the new locale takes effect in a child process before the program is run under it.
  // The path keeps the shell from using its own printf.
  ASSERT_EQ(sheettest::run(locale + " /usr/bin/printf '%.2f' 1.5"), "1,50");
  // glibc's setlocale keeps the LOCPATH search list it made for the whole run,
  // which a sanitized build's leak check would report.
  std::map<std::string, std::string> sheet = cells(export_xlsx("LSAN_OPTIONS=detect_leaks=0 " + locale));
  // C4 has cents, so a decimal comma would show up here.
  EXPECT_EQ(sheet["C4"], "n\tfloat\t999999.99\t#,##0.00\tplain\t999999.99");
  EXPECT_EQ(sheet["E6"], "f\tstr\t'=SUM(E2:E5)'\t#,##0.00\tbold\t899100039");
}

// The order's label, the day of the export and the order total stand on a
// sheet of their own after "Itens", whose first row stays the headings; the
// label is the workbook's title too.
TEST_F(XlsxExport, TheLabelTheDateAndTheTotalStandOnASheetOfTheirOwn) {
  sheettest::write_table(small_order());
  clitest::Run r =
      sheettest::run_behind("", {"--export=xlsx", "--output=order.xlsx", "--title=Padaria Pão Quente"});
  ASSERT_EQ(r.status, 0) << r.err;
  const rt::CivilDate day = rt::civil(rt::DATE());
  const std::string datetime = "datetime.datetime(" + std::to_string(day.year) + ", " +
                               std::to_string(day.month) + ", " + std::to_string(day.day) + ", 0, 0)";
  EXPECT_EQ(facts("order.xlsx", "Pedido"),
            "sheet Itens\n"
            "sheet Pedido\n"
            "freeze None\n"
            "width A 17.7109375\n"
            "width B 20.7109375\n"
            "cell\tA1\ts\tstr\t'Pedido'\tGeneral\tbold\t'Pedido'\n"
            "cell\tB1\ts\tstr\t'Padaria Pão Quente'\tGeneral\tplain\t'Padaria Pão Quente'\n"
            "cell\tA2\ts\tstr\t'Data'\tGeneral\tbold\t'Data'\n"
            "cell\tB2\td\tdatetime\t" +
                datetime + "\tdd/mm/yyyy\tplain\t" + datetime +
                "\n"
                "cell\tA3\ts\tstr\t'Total do pedido'\tGeneral\tbold\t'Total do pedido'\n"
                "cell\tB3\tf\tstr\t'=Itens!E6'\t#,##0.00\tbold\t899100039\n");
  EXPECT_EQ(cells("order.xlsx")["A1"], "s\tstr\t'COD'\tGeneral\tbold\t'COD'");
  EXPECT_EQ(sheettest::run("/usr/bin/python3 -c 'import openpyxl; "
                           "print(openpyxl.load_workbook(\"order.xlsx\").properties.title)'"),
            "Padaria Pão Quente\n");
}

// XML 1.0 has no place for most control characters: in the label, from
// --title or from the directory's name, each shows as U+FFFD, and the
// workbook stays one that openpyxl reads.
TEST_F(XlsxExport, ControlCharactersInTheLabelNeverBreakTheWorkbook) {
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::vector<std::string> args;  // after --export=xlsx --output=order.xlsx
    std::string label;
  };
  const Case cases[] = {
      {{"--title=Pedido\x1b[31m 42\x01\x7f"}, "Pedido" + replacement + "[31m 42" + replacement + replacement},
      {{"--title=A\tB\nC\xC2\x9B\xEF\xBF\xBF"},
       "A" + replacement + "B" + replacement + "C" + replacement + replacement},
      {{"Pedido\x1b 7"}, "Pedido" + replacement + " 7"},
  };
  fs::create_directory("Pedido\x1b 7");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sheettest::write_table(small_order());
    fs::copy_file("ITENS.dbf", "Pedido\x1b 7/ITENS.dbf", fs::copy_options::overwrite_existing);
    std::vector<std::string> args = {"--export=xlsx", "--output=order.xlsx"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    clitest::Run r = run_program(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        sheettest::run("/usr/bin/python3 -c 'import openpyxl; w = openpyxl.load_workbook(\"order.xlsx\"); "
                       "print(w.properties.title == w[\"Pedido\"][\"B1\"].value, "
                       "w.properties.title.encode().hex())'"),
        "True " + hex(c.label) + "\n");
  }
}

// A description that a spreadsheet would take for a formula is a text cell.
TEST_F(XlsxExport, TextThatLooksLikeAFormulaStaysText) {
  sheettest::write_table(
      {item(' ', "1", "=1+2", "1.00", "1", ""), item(' ', "2", "+55 11 9876", "1.00", "1", ""),
       item(' ', "3", "-2", "1.00", "1", ""), item(' ', "4", "@SUM(A1:A9)", "1.00", "1", "")});
  std::map<std::string, std::string> sheet = cells(export_xlsx());
  EXPECT_EQ(sheet["B2"], "s\tstr\t'=1+2'\tGeneral\tplain\t'=1+2'");
  EXPECT_EQ(sheet["B3"], "s\tstr\t'+55 11 9876'\tGeneral\tplain\t'+55 11 9876'");
  EXPECT_EQ(sheet["B4"], "s\tstr\t'-2'\tGeneral\tplain\t'-2'");
  EXPECT_EQ(sheet["B5"], "s\tstr\t'@SUM(A1:A9)'\tGeneral\tplain\t'@SUM(A1:A9)'");
}

}  // namespace
