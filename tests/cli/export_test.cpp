// --export on real files, read back by consumers no one here wrote: Python's
// csv module and jq. The items hold what breaks naive writers: commas, quotes
// and code page 437 letters in descriptions, a marked record, a blank record
// with the empty date, the largest values the fields hold and a negative price.
#include <sys/file.h>

#include <algorithm>

#include "runtime/table/dbf_format.h"
#include "runtime/table/file.h"
#include "tests/cli/cli_fixture.h"

namespace {

using clitest::filter;
using clitest::run_program;
using tabletest::item;

class Export : public clitest::CliTest {
 protected:
  void write_items() {
    tabletest::write_file("ITENS.dbf", tabletest::start_file({
                                           item(' ', "1", "Caneta \"azul\", fina", "12.50", "3", "20261222"),
                                           item('*', "2", "Removido", "5.00", "1", "20261222"),
                                           item(' ', "9999",
                                                "A\x87\xA3"
                                                "car",
                                                "999999.99", "999", "20231225"),
                                           tabletest::blank_item(),
                                           item(' ', "5", "Desconto", "-0.50", "3", "20240229"),
                                       }));
  }
};

// Python's csv module reads every row back as it was meant; the raw bytes are
// RFC 4180's (CRLF, quoting only where needed, doubled quotes).
TEST_F(Export, CsvReadsBackThroughPythonsCsvModule) {
  write_items();
  clitest::Run r = run_program({"--export=csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "COD,DESCRICAO,PRECO,QTD,TOTAL,DATA\r\n"
            "1,\"Caneta \"\"azul\"\", fina\",12.50,3,37.50,2026-12-22\r\n"
            "9999,A\u00e7\u00facar,999999.99,999,998999990.01,2023-12-25\r\n"
            "0,,0.00,0,0.00,\r\n"
            "5,Desconto,-0.50,3,-1.50,2024-02-29\r\n");
  std::string rows = filter(
      "/usr/bin/python3 -c 'import csv, json, sys; "
      "print(json.dumps(list(csv.reader(open(0, newline=\"\", encoding=\"utf-8\"))), ensure_ascii=False))'",
      r.out);
  EXPECT_EQ(rows,
            "[[\"COD\", \"DESCRICAO\", \"PRECO\", \"QTD\", \"TOTAL\", \"DATA\"], "
            "[\"1\", \"Caneta \\\"azul\\\", fina\", \"12.50\", \"3\", \"37.50\", \"2026-12-22\"], "
            "[\"9999\", \"A\u00e7\u00facar\", \"999999.99\", \"999\", \"998999990.01\", \"2023-12-25\"], "
            "[\"0\", \"\", \"0.00\", \"0\", \"0.00\", \"\"], "
            "[\"5\", \"Desconto\", \"-0.50\", \"3\", \"-1.50\", \"2024-02-29\"]]\n");
}

// jq reads the values; Python's json module, keeping decimals as decimals,
// reads every number back to the cent as the table holds it.
TEST_F(Export, JsonReadsBackThroughJqAndKeepsTheCents) {
  write_items();
  clitest::Run r = run_program({"--export=json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(filter("jq -c '[.items[] | [.COD, .DESCRICAO, .PRECO, .QTD, .TOTAL, .DATA]], .total'", r.out),
            "[[1,\"Caneta \\\"azul\\\", fina\",12.5,3,37.5,\"2026-12-22\"],"
            "[9999,\"A\u00e7\u00facar\",999999.99,999,998999990.01,\"2023-12-25\"],"
            "[0,\"\",0,0,0,null],"
            "[5,\"Desconto\",-0.5,3,-1.5,\"2024-02-29\"]]\n"
            "999000026.01\n");
  EXPECT_EQ(filter("/usr/bin/python3 -c 'import decimal, json, sys; d = json.load(sys.stdin, "
                   "parse_float=decimal.Decimal); "
                   "print(*[str(i[k]) for i in d[\"items\"] for k in (\"PRECO\", \"TOTAL\")], d[\"total\"])'",
                   r.out),
            "12.50 37.50 999999.99 998999990.01 0.00 0.00 -0.50 -1.50 999000026.01\n");
}

TEST_F(Export, EmptyTableGivesNoItemsAndAZeroTotal) {
  std::filesystem::copy_file(testsupport::shipped_table(), "ITENS.dbf");
  const std::pair<std::string, std::string> cases[] = {
      {"csv", "COD,DESCRICAO,PRECO,QTD,TOTAL,DATA\r\n"},
      {"json", "{\"items\":[],\"total\":0.00}\n"},
  };
  for (const auto& [format, expected] : cases) {
    clitest::Run r = run_program({"--export=" + format});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
  EXPECT_EQ(filter("jq -c .", run_program({"--export=json"}).out), "{\"items\":[],\"total\":0}\n");
}

// The sheet is the grid as the editor lays it out, with the total as the screen
// shows it (asterisks where it overflows the picture), in the locale's charset.
TEST_F(Export, TextIsTheGridAndTheTotalInTheLocalesCharset) {
  write_items();
  clitest::Run utf8 = run_program({"--export=text"}, "", "LC_ALL=C.UTF-8");
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  EXPECT_EQ(utf8.out,
            " Codigo   Descricao              Preco        Qtd   Total         Data\n"
            "════════╤════════"
            "══════════════╤══"
            "══════════╤═════╤"
            "═════════════╤═══"
            "══════════\n"
            "      1 │ Caneta \"azul\", fina  │      12.50 │   3 │       37,50 │ 12/22/2026\n"
            "   9999 │ Açúcar               │ 999,999.99 │ 999 │ ********,** │ 12/25/2023\n"
            "        │                      │       0.00 │     │             │   /  /\n"
            "      5 │ Desconto             │      -0.50 │   3 │       -1,50 │ 02/29/2024\n"
            "════════╧════════"
            "══════════════╧══"
            "══════════╧═════╧"
            "═════════════╧═══"
            "══════════\n"
            "\n"
            "                                                                R* *******,**\n");
  clitest::Run ascii = run_program({"--export=text"}, "", "LC_ALL=C");
  ASSERT_EQ(ascii.status, 0) << ascii.err;
  EXPECT_NE(ascii.out.find("   9999 | Acucar               | 999,999.99 | 999 | ********,** | 12/25/2023\n"),
            std::string::npos)
      << ascii.out;
  EXPECT_TRUE(ascii.out.find("========+======================+") != std::string::npos) << ascii.out;
  for (const std::string& sheet : {utf8.out, ascii.out}) {
    size_t longest = 0;
    for (size_t at = 0, end; at < sheet.size(); at = end + 1) {
      end = sheet.find('\n', at);
      std::string line = sheet.substr(at, end - at);
      longest = std::max(longest, static_cast<size_t>(std::count_if(
                                      line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; })));
    }
    EXPECT_LE(longest, 80u);
  }
}

// --codepage decodes the descriptions into every format: csv and json in
// UTF-8 (read by Python's csv module and jq), the sheet in the locale's
// charset (here ISO-8859-1, read back by iconv), whose decimal comma touches
// no number of the exports.
TEST_F(Export, TheCodePageDecodesTheDescriptionsOfEveryFormat) {
  tabletest::write_file("ITENS.dbf", tabletest::start_file({
                                         item(' ', "1",
                                              "P\xC6o de a\x87\xA3"
                                              "car",
                                              "12.50", "3", "20261222"),
                                         item(' ', "2", "A\xE7\xE3o", "1.00", "1", "20261222"),
                                     }));
  struct Case {
    std::string page, first, second;
  };
  const Case cases[] = {
      {"437", "P\u255Eo de a\u00E7\u00FAcar", "A\u03C4\u03C0o"},
      {"850", "P\u00E3o de a\u00E7\u00FAcar", "A\u00FE\u00D2o"},
      {"1252", "P\u00C6o de a\u2021\u00A3car", "A\u00E7\u00E3o"},
  };
  std::filesystem::create_directory("locales");
  int status = 0;
  testsupport::run_command("localedef -i pt_BR -f ISO-8859-1 locales/pt_BR.ISO-8859-1 2>&1", &status);
  ASSERT_EQ(status, 0) << "localedef cannot build pt_BR.ISO-8859-1 (Debian package locales)";
  // glibc keeps the LOCPATH search list for the whole run, which the leak check would report.
  const std::string latin1 =
      "LSAN_OPTIONS=detect_leaks=0 LOCPATH=" + (std::filesystem::current_path() / "locales").string() +
      " LC_ALL=pt_BR.ISO-8859-1";
  ASSERT_EQ(filter(latin1 + " /usr/bin/printf '%.2f'", ""), "0,00");
  for (const Case& c : cases) {
    SCOPED_TRACE("code page " + c.page);
    const std::string option = "--codepage=" + c.page;
    EXPECT_EQ(
        filter("/usr/bin/python3 -c 'import csv; print(*[r[1] for r in csv.reader(open(0, newline=\"\", "
               "encoding=\"utf-8\"))][1:], sep=\"|\")'",
               run_program({option, "--export=csv"}, "", latin1).out),
        c.first + "|" + c.second + "\n");
    const clitest::Run json = run_program({option, "--export=json"}, "", latin1);
    EXPECT_EQ(filter("jq -r '([.items[].DESCRICAO] | join(\"|\")), .total'", json.out),
              c.first + "|" + c.second + "\n38.5\n");
    EXPECT_NE(json.out.find("\"PRECO\":12.50,"), std::string::npos) << json.out;
  }
  // Code page 850 has every letter of the first description in Latin-1; the
  // grid's lines become the ASCII stand-ins the charset leaves.
  const clitest::Run sheet = run_program({"--codepage=850", "--export=text"}, "", latin1);
  ASSERT_EQ(sheet.status, 0) << sheet.err;
  EXPECT_NE(sheet.out.find(" P\xE3o de a\xE7\xFA"
                           "car "),
            std::string::npos)
      << sheet.out;
  const std::string utf8 = filter("iconv -f ISO-8859-1 -t UTF-8", sheet.out);
  EXPECT_NE(
      utf8.find(
          "      1 | P\u00E3o de a\u00E7\u00FAcar        |      12.50 |   3 |       37,50 | 12/22/2026\n"),
      std::string::npos)
      << utf8;
  EXPECT_NE(utf8.find("R$      38,50\n"), std::string::npos) << utf8;
}

// A foreign table's description narrower than its heading: the column takes
// the heading's width, as the grid's does, and the rest stays in line under it.
TEST_F(Export, TextColumnIsNeverNarrowerThanItsHeading) {
  std::string table = rt::dbf::empty_table({{"COD", rt::FieldType::Numeric, 4, 0},
                                            {"DESCRICAO", rt::FieldType::Character, 5, 0},
                                            {"PRECO", rt::FieldType::Numeric, 9, 2},
                                            {"QTD", rt::FieldType::Numeric, 3, 0},
                                            {"DATA", rt::FieldType::Date, 8, 0}},
                                           rt::Date{});
  table.pop_back();
  table += "    7Lapis     1.50  220261222\x1a";
  table[4] = 1;
  tabletest::write_file("ITENS.dbf", table);
  clitest::Run r = run_program({"--export=text"}, "", "LC_ALL=C");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "       Codigo   Descricao   Preco        Qtd   Total         Data\n"
            "==============+===========+============+=====+=============+==================\n"
            "            7 | Lapis     |       1.50 |   2 |        3,00 | 12/22/2026\n"
            "==============+===========+============+=====+=============+==================\n"
            "\n"
            "                                                                R$       3,00\n");
}

// DIRECTORY is entered before the table is looked for.
TEST_F(Export, ReadsTheTableOfTheDirectoryGiven) {
  std::filesystem::create_directory("orders");
  std::filesystem::copy_file(testsupport::shipped_table(), "orders/ITENS.dbf");
  clitest::Run r = run_program({"--export", "csv", "orders"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "COD,DESCRICAO,PRECO,QTD,TOTAL,DATA\r\n");
}

// While the editor holds the table (an exclusive lock, taken here as the editor
// takes it), an export refuses rather than read a table being changed.
TEST_F(Export, RefusesWhileTheTableIsHeld) {
  write_items();
  rt::OpenedFile held = rt::open_posix_file("ITENS.dbf", rt::Access::kReadWrite, rt::Sharing::kExclusive);
  ASSERT_TRUE(held.file);
  clitest::Run r = run_program({"--export=csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "pedido: ITENS.dbf is in use by another program\n");
}

TEST_F(Export, TablesThatCannotBeReadAreRefusedAsTheEditorRefusesThem) {
  struct Case {
    std::string bytes;  // empty: no file at all
    std::string err;
  };
  const Case cases[] = {
      // A file the system will not give is named with the system's reason.
      {"", "pedido: ITENS.dbf: No such file or directory\n"},
      {"\x03\x7e\x0c", "pedido: Error DBFNTX/1010  Read error: ITENS.dbf\n"},
      {std::string("\x30") + tabletest::start_file({}).substr(1),
       "pedido: Error DBFNTX/1012  Corruption detected: ITENS.dbf\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("ITENS.dbf");
    if (!c.bytes.empty()) tabletest::write_file("ITENS.dbf", c.bytes);
    clitest::Run r = run_program({"--export=csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// A full disk under standard output is a failure, never exit code 0.
TEST_F(Export, AFullOutputFailsTheExport) {
  write_items();
  clitest::Run r = run_program({"--export=csv"}, ">/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pedido: write error: No space left on device\n");
}

}  // namespace
