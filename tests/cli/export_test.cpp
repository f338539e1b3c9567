// --export on real files, read back by consumers no one here wrote: Python's
// csv module and jq. The items hold what breaks naive writers: commas, quotes
// and code page 437 letters in descriptions, a marked record, a blank record
// with the empty date, the largest values the fields hold and a negative price.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <tuple>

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

// The bytes below 0x20 of a description show as the pictographs the screen
// shows (a carriage return as U+266A, a line feed as U+25D9, Esc as U+2190),
// so no export carries a control that acts on a reader; the backslash and the
// quote arrive as they are, through Python's csv module and jq alike.
TEST_F(Export, LineBreaksBackslashesAndControlBytesInADescriptionReadBackWhole) {
  tabletest::write_file("ITENS.dbf", tabletest::start_file({
                                         item(' ', "1", "A\r\nB \\ \x1b[2J\x01", "1.00", "1", "20261222"),
                                         item(' ', "2", "C:\\tmp\\\"x\",\r", "2.00", "1", "20261222"),
                                     }));
  const std::string first = "A\u266A\u25D9B \\ \u2190[2J\u263A", second = "C:\\tmp\\\"x\",\u266A";
  clitest::Run csv = run_program({"--export=csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(filter("/usr/bin/python3 -c 'import csv; print(*[\"|\".join(r[:3]) for r in csv.reader(open(0, "
                   "newline=\"\", encoding=\"utf-8\"))][1:], sep=\"\\n\")'",
                   csv.out),
            "1|" + first + "|1.00\n2|" + second + "|2.00\n");
  clitest::Run json = run_program({"--export=json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(filter("jq -r '.items[] | \"\\(.COD)|\\(.DESCRICAO)|\\(.PRECO)\"'", json.out),
            "1|" + first + "|1\n2|" + second + "|2\n");
}

// A field --check reports holds no value an export could print: every format
// stops at it with the check's own words and leaves no file, and a JSON
// document cut short stays unfinished, so no reader takes its total for the order's.
TEST_F(Export, AFieldTheCheckReportsFailsTheExportInTheChecksWords) {
  struct Case {
    std::string record;   // the second item
    std::string finding;  // what --check and the export say of it
  };
  const Case cases[] = {
      {item(' ', "2", "X", "1a.b", "1", "20261222"), "PRECO holds '     1a.b', not a number as written"},
      {item(' ', "2", "X", "1e308", "1", "20261222"), "PRECO holds '    1e308', not a number as written"},
      // What Default leaves after a data-width error.
      {item(' ', "2", "X", "*********", "1", "20261222"), "PRECO holds a value that did not fit"},
      {item(' ', "****", "X", "1.00", "1", "20261222"), "COD holds a value that did not fit"},
      {item(' ', "2", "X", "1.00", "1", "20261332"), "DATA holds '20261332', not a date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finding);
    tabletest::write_file(
        "ITENS.dbf", tabletest::start_file({item(' ', "1", "Caneta", "10.00", "3", "20261222"), c.record}));
    clitest::Run check = run_program({"--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "record 2: " + c.finding + "\nITENS.dbf: 2 records, 2 live, 1 problem\n");
    const std::string failure = "pedido: ITENS.dbf: record 2: " + c.finding + "; try 'pedido --check'\n";
    for (std::string format : {"csv", "json", "text", "pdf", "xlsx"}) {
      SCOPED_TRACE(format);
      clitest::Run r = run_program({"--export=" + format, "--output=order." + format});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, failure);
      EXPECT_FALSE(std::filesystem::exists("order." + format));
    }
    clitest::Run json = run_program({"--export=json"});
    EXPECT_EQ(json.status, 1);
    int jq_status = 0;
    EXPECT_EQ(filter("jq .total 2>/dev/null", json.out, &jq_status), "");
    EXPECT_NE(jq_status, 0) << json.out;
    clitest::Run text = run_program({"--export=text"}, "", "LC_ALL=C");
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("Caneta"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("R$"), std::string::npos) << text.out;
  }
}

// A number field wider than the exports carry exactly refuses the table before
// anything is written; numbers with many decimals, which the exports do carry,
// are printed without a power of ten that overflows.
TEST_F(Export, NumbersBeyondWhatTheExportsCarryAreRefusedAndOthersNeverOverflow) {
  auto write_table = [](int price_width, int price_decimals, int quantity_width, int quantity_decimals,
                        const std::string& record) {
    std::string table =
        rt::dbf::empty_table({{"COD", rt::FieldType::Numeric, 4, 0},
                              {"DESCRICAO", rt::FieldType::Character, 20, 0},
                              {"PRECO", rt::FieldType::Numeric, price_width, price_decimals},
                              {"QTD", rt::FieldType::Numeric, quantity_width, quantity_decimals},
                              {"DATA", rt::FieldType::Date, 8, 0}},
                             rt::Date{});
    if (!record.empty()) {
      table.pop_back();
      table += record + "\x1a";
      table[4] = 1;
    }
    tabletest::write_file("ITENS.dbf", table);
  };
  write_table(60, 50, 3, 0, "");
  for (std::string format : {"csv", "json", "text"}) {
    clitest::Run r = run_program({"--export=" + format});
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_EQ(r.out, "") << format;
    EXPECT_EQ(r.err, "pedido: ITENS.dbf: PRECO is N(60,50), wider than the 36 digits an export can carry\n");
  }
  // A price and a quantity of 20 decimals each make a total of 40, whose
  // unit 10^-40 is smaller than the largest count of units can stand for: a
  // total that is carried exactly only while it is small (here 1.5 x 0).
  const std::string twenty(20, '0');
  write_table(30, 20, 30, 20,
              "    7" + std::string("Lapis").append(15, ' ') + std::string(8, ' ') + "1.5" +
                  twenty.substr(1) + std::string(8, ' ') + "0." + twenty + "20261222");
  clitest::Run text = run_program({"--export=text"}, "", "LC_ALL=C");
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("      7 | Lapis                |       1.50 |     |             | 12/22/2026\n"),
            std::string::npos)
      << text.out;
  clitest::Run json = run_program({"--export=json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"TOTAL\":0." + std::string(40, '0') + ","), std::string::npos) << json.out;
}

// A description a spreadsheet would take for a formula is exported exactly,
// unless --safe-csv asks for the ' that makes it text; the numbers stay numbers.
TEST_F(Export, SafeCsvPutsAQuoteBeforeWhatASpreadsheetTakesForAFormula) {
  tabletest::write_file("ITENS.dbf", tabletest::start_file({
                                         item(' ', "1", "=1+2", "-0.50", "1", ""),
                                         item(' ', "2", "+55 11 98765", "1.00", "1", ""),
                                         item(' ', "3", "-2", "1.00", "1", ""),
                                         item(' ', "4", "@SUM(A1:A9)", "1.00", "1", ""),
                                         item(' ', "5", "=\"x\",1", "1.00", "1", ""),
                                         item(' ', "6", "a=b", "1.00", "1", ""),
                                     }));
  const std::string read_back =
      "/usr/bin/python3 -c 'import csv; print(*[\"|\".join(r[1:3]) for r in csv.reader(open(0, newline=\"\", "
      "encoding=\"utf-8\"))][1:], sep=\"\\n\")'";
  clitest::Run exact = run_program({"--export=csv"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_EQ(filter(read_back, exact.out),
            "=1+2|-0.50\n+55 11 98765|1.00\n-2|1.00\n@SUM(A1:A9)|1.00\n=\"x\",1|1.00\na=b|1.00\n");
  clitest::Run safe = run_program({"--export=csv", "--safe-csv"});
  ASSERT_EQ(safe.status, 0) << safe.err;
  EXPECT_EQ(filter(read_back, safe.out),
            "'=1+2|-0.50\n'+55 11 98765|1.00\n'-2|1.00\n'@SUM(A1:A9)|1.00\n'=\"x\",1|1.00\na=b|1.00\n");
  EXPECT_NE(safe.out.find("\r\n5,\"'=\"\"x\"\",1\","), std::string::npos) << safe.out;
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
  const std::string shipped = tabletest::read_file(testsupport::shipped_table().string());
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
      // The shipped table cut short, at the edges the manual's DIAGNOSTICS gives:
      // 1010 under the header's first 32 bytes, 1012 from there to its 194.
      {shipped.substr(0, 31), "pedido: Error DBFNTX/1010  Read error: ITENS.dbf\n"},
      {shipped.substr(0, 32), "pedido: Error DBFNTX/1012  Corruption detected: ITENS.dbf\n"},
      {shipped.substr(0, 193), "pedido: Error DBFNTX/1012  Corruption detected: ITENS.dbf\n"},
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

// --output replaces only a regular file, by a rename in its own directory; a
// device or a FIFO is written into, and what is neither is refused. The
// device nodes of this test's own directory come first (when it may make
// them): if one were replaced, the test stops before it reaches /dev.
TEST_F(Export, OutputReplacesOnlyAFileAndWritesIntoDevicesAndFifos) {
  namespace fs = std::filesystem;
  write_items();
  const std::string csv = run_program({"--export=csv"}).out;
  ASSERT_FALSE(csv.empty());
  auto absolute = [](const std::string& name) { return fs::absolute(name).string(); };

  const std::pair<const char*, dev_t> own_nodes[] = {{"null-node", makedev(1, 3)},
                                                     {"full-node", makedev(1, 7)}};
  for (const auto& [name, device] : own_nodes) {
    if (mknod(name, S_IFCHR | 0666, device) != 0)
      continue;  // not allowed here: /dev's nodes cannot be replaced either
    clitest::Run r = run_program({"--export=csv", std::string("--output=") + name});
    ASSERT_TRUE(fs::is_character_file(name)) << name << " was replaced";
    EXPECT_EQ(r.status, device == makedev(1, 3) ? 0 : 1) << r.err;
  }
  for (const char* device : {"/dev/null", "/dev/full"}) {
    clitest::Run r = run_program({"--export=csv", std::string("--output=") + device});
    ASSERT_TRUE(fs::is_character_file(device)) << device << " was replaced";
    const bool full = std::string_view(device) == "/dev/full";
    EXPECT_EQ(r.status, full ? 1 : 0);
    EXPECT_EQ(r.err, full ? "pedido: /dev/full: No space left on device\n" : "");
  }

  SCOPED_TRACE("a FIFO");
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  int reader = open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  clitest::Run piped = run_program({"--export=csv", "--output=pipe"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  std::string through(csv.size() + 1, '\0');
  through.resize(static_cast<size_t>(std::max<ssize_t>(read(reader, through.data(), through.size()), 0)));
  close(reader);
  EXPECT_EQ(through, csv);
  EXPECT_TRUE(fs::is_fifo("pipe"));

  SCOPED_TRACE("a link to a file elsewhere, and a private file");
  fs::create_directory("sent");
  tabletest::write_file("sent/order.csv", "yesterday's");
  fs::permissions("sent/order.csv", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("sent/order.csv", "link.csv");
  clitest::Run linked = run_program({"--export=csv", "--output=link.csv"});
  EXPECT_EQ(linked.status, 0) << linked.err;
  EXPECT_TRUE(fs::is_symlink("link.csv"));
  EXPECT_EQ(tabletest::read_file("sent/order.csv"), csv);
  EXPECT_EQ(fs::status("sent/order.csv").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator("sent"), fs::directory_iterator()), 1);

  SCOPED_TRACE("what is refused");
  fs::create_directory("folder");
  fs::create_symlink("missing.csv", "dangling.csv");
  fs::create_symlink("ITENS.dbf", "table-link.csv");
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket");
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string table = tabletest::read_file("ITENS.dbf");
  const std::tuple<std::string, int, std::string> refused[] = {
      {"folder", 1, "pedido: " + absolute("folder") + ": Is a directory\n"},
      {"dangling.csv", 1, "pedido: " + absolute("dangling.csv") + ": a symbolic link to a missing file\n"},
      {"socket", 1,
       "pedido: " + absolute("socket") + ": a socket; --output takes a file, a character device or a FIFO\n"},
      {"table-link.csv", 2, "pedido: --output names the table itself, ITENS.dbf\n"},
  };
  for (const auto& [name, status, err] : refused) {
    clitest::Run r = run_program({"--export=csv", "--output=" + name});
    EXPECT_EQ(r.status, status) << name;
    EXPECT_EQ(r.err, err);
  }
  close(listening);
  EXPECT_TRUE(fs::is_directory("folder") && fs::is_empty("folder"));
  EXPECT_TRUE(fs::is_symlink("dangling.csv") && !fs::exists("missing.csv"));
  EXPECT_TRUE(fs::is_socket("socket"));
  EXPECT_TRUE(fs::is_symlink("table-link.csv"));
  EXPECT_EQ(tabletest::read_file("ITENS.dbf"), table);
  for (const auto& e : fs::directory_iterator("."))
    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "left behind: " << e.path();
}

}  // namespace
