// The catalogue on the real program's command line: a bad file is refused
// with one line naming the file and the line, exit 2, before the terminal is
// touched (these runs have none) and before ITENS.dbf is opened (it is left
// as it was); --check --catalog lists every problem and counts them.
#include <filesystem>

#include "tests/cli/cli_fixture.h"

namespace {

using clitest::run_program;
using tabletest::item;
using tabletest::read_file;
using tabletest::write_file;

constexpr const char* kHeading = "COD,DESCRICAO,PRECO\n";

// Gives each test an ITENS.dbf with one live item, beside which it writes its own catalogues.
class CatalogCli : public clitest::CliTest {
 protected:
  // The table is written after the base class has set up. It goes under a relative name, and the
  // tests also reach it through dir().path().
  void SetUp() override {
    CliTest::SetUp();
    write_file("ITENS.dbf", table_);
  }
  // The bytes are kept so that a test can compare the file with them after its runs.
  const std::string table_ = tabletest::start_file({item(' ', "1", "Caneta", "12.50", "3", "20261222")});
};

// Runs the program once for each bad catalogue and compares the whole of both outputs, so a second
// complaint or a stray line fails the row.
TEST_F(CatalogCli, BadCatalogueIsRefusedWithItsLine) {
  struct Case {
    std::string file, bytes;  // no bytes: the file is not there
    std::string message;
  };
  // Code 5 is in the first and third records, with a removed one between them. The message
  // expected is "p.dbf:3", so record numbers count removed records too.
  const std::string dbf_twice = tabletest::start_file({item(' ', "5", "Um", "1.00", "1", "20260101"),
                                                       item('*', "6", "Fora", "1.00", "1", "20260101"),
                                                       item(' ', "5", "Dois", "1.00", "1", "20260101")});
  const Case cases[] = {
      {"nada.csv", "", "nada.csv: No such file or directory"},
      {"p.csv", std::string(),
       "p.csv:1: no heading: the first line must name the columns COD, DESCRICAO and PRECO"},
      {"p.csv", "COD,NOME,PRECO\n1,a,1\n",
       "p.csv:1: the heading has no column DESCRICAO (the first line must name the columns COD, DESCRICAO "
       "and "
       "PRECO)"},
      {"p.csv", "1,P\xC3\xA3o,2.50\n",
       "p.csv:1: the heading has no column COD (the first line must name the columns COD, DESCRICAO and "
       "PRECO)"},
      {"p.csv", "Cod;Codigo;Descricao;Preco\n", "p.csv:1: the heading names the column COD twice"},
      {"p.csv", std::string(kHeading) + "1,a,1\nx7,b,1\n",
       "p.csv:3: the code \"x7\" is not a whole number from 1 to 9999"},
      {"p.csv", std::string(kHeading) + "10000,a,1\n",
       "p.csv:2: the code \"10000\" is not a whole number from 1 to 9999"},
      {"p.csv", std::string(kHeading) + "0,a,1\n",
       "p.csv:2: the code \"0\" is not a whole number from 1 to 9999"},
      {"p.csv", std::string(kHeading) + "12.5,a,1\n",
       "p.csv:2: the code \"12.5\" is not a whole number from 1 to 9999"},
      {"p.csv", std::string(kHeading) + "1,a,\n",
       "p.csv:2: the price \"\" is not a number from 0 to 999,999.99"},
      {"p.csv", std::string(kHeading) + "1,a,1000000\n",
       "p.csv:2: the price \"1000000\" is not a number from 0 to 999,999.99"},
      {"p.csv", std::string(kHeading) + "1,a,-2\n",
       "p.csv:2: the price \"-2\" is not a number from 0 to 999,999.99"},
      {"p.csv", std::string(kHeading) + "1,a,\"2,505\"\n",
       "p.csv:2: the price \"2,505\" has more than two decimals"},
      {"p.csv", std::string(kHeading) + "5,a,1\n6,\"duas\nlinhas\",1\n5,c,1\n",
       "p.csv:5: the code 5 is given twice, first in line 2"},
      {"p.csv", std::string(kHeading) + "5,\"a,1\n", "p.csv:2: a field opened with a quote is never closed"},
      {"p.csv", std::string(kHeading) + "5,\"a\"b,1\n", "p.csv:2: text after the closing quote of a field"},
      {"p.csv", "\xEF\xBB\xBF" + std::string(kHeading) + "5,P\xE3o,1\n",
       "p.csv:2: not valid UTF-8, although the file starts with a UTF-8 byte order mark"},
      {"p.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "p.png:1: neither a CSV file nor a DBF table"},
      {"p.dbf", dbf_twice, "p.dbf:3: the code 5 is given twice, first in record 1"},
      {"p.dbf", "COD,DESCRICAO,PRECO\n",
       "p.dbf:1: not a DBF table the program can read: Error DBFNTX/1010  Read error: p.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Rows share file names, so what an earlier one left is cleared first. remove_all doesn't mind
    // a name that isn't there.
    std::filesystem::remove_all(dir().path() / c.file);
    // The name decides whether a file is made: "p.csv" with no bytes is written as an empty file,
    // which earns the complaint about the heading and not the one about a missing file.
    if (c.file != "nada.csv") write_file(c.file, c.bytes);
    clitest::Run r = run_program({"--catalog=" + c.file});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "pedido: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    std::filesystem::remove_all(dir().path() / c.file);
  }
  // One comparison after the loop covers all the runs, since nothing in the loop writes the table
  // back.
  EXPECT_EQ(read_file("ITENS.dbf"), table_);
}

// The option wins over PEDIDO_CATALOG, and only the editor and --check read
// a catalogue: an export takes no notice of a bad one.
TEST_F(CatalogCli, OptionBeforeEnvironmentAndOnlyForTheEditor) {
  write_file("bad.csv", "nothing here\n");
  write_file("good.csv", std::string(kHeading) + "1,Caneta,12.50\n");
  const std::string refused = "pedido: bad.csv:1: the heading has no column COD";
  // The message goes on to list the columns wanted, so only its start is compared.
  EXPECT_TRUE(run_program({}, "", "PEDIDO_CATALOG=bad.csv").err.starts_with(refused));
  // The status is not compared, because a run with a sound catalogue goes on to want a terminal
  // that it lacks here.
  clitest::Run good = run_program({"--catalog=good.csv"}, "", "PEDIDO_CATALOG=bad.csv");
  EXPECT_EQ(good.err.find("bad.csv"), std::string::npos) << good.err;  // it got as far as the terminal
  EXPECT_EQ(run_program({"--export=csv"}, "", "PEDIDO_CATALOG=bad.csv").status, 0);
  EXPECT_EQ(run_program({"--export=csv", "--catalog=bad.csv"}).status, 0);
  // The bad file in the environment doesn't fail the check: here it takes --catalog to have a
  // catalogue checked.
  EXPECT_EQ(run_program({"--check"}, "", "PEDIDO_CATALOG=bad.csv").status, 0);
  // A relative name is where the command was given, not in DIRECTORY.
  std::filesystem::create_directory(dir().path() / "order");
  // Only the table is copied. Were the catalogue looked for in "order", it would be missing and
  // the run would end with status 2.
  std::filesystem::copy_file(dir().path() / "ITENS.dbf", dir().path() / "order" / "ITENS.dbf");
  clitest::Run elsewhere = run_program({"--check", "--catalog=good.csv", "order"});
  EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
  EXPECT_NE(elsewhere.out.find("good.csv: 1 product, 0 problems\n"), std::string::npos) << elsewhere.out;
}

// Where the editor stops at the first problem, --check reads on to the end. The exit status is 1
// when problems are found, 0 when there are none and 2 when the catalogue can't be opened.
TEST_F(CatalogCli, CheckListsEveryProblemAndCountsThem) {
  write_file("p.csv", std::string(kHeading) +
                          "1,Caneta,12.50\nx,Papel,1\n2,L\xC3\xA1pis,abc\n1,Outra,2\n3,Borracha,\"0,75\"\n");
  clitest::Run r = run_program({"--check", "--catalog=p.csv"});
  EXPECT_EQ(r.status, 1);
  // Findings are the report itself, so they go to standard output after the table's line, and
  // standard error stays empty.
  EXPECT_EQ(r.out,
            "ITENS.dbf: 1 record, 1 live, 0 problems\n"
            "p.csv:3: the code \"x\" is not a whole number from 1 to 9999\n"
            "p.csv:4: the price \"abc\" is not a number from 0 to 999,999.99\n"
            "p.csv:5: the code 1 is given twice, first in line 2\n"
            "p.csv: 2 products, 3 problems\n");
  EXPECT_EQ(r.err, "");

  write_file("p.csv", std::string(kHeading) + "1,Caneta,12.50\n2,Papel,1\n");
  r = run_program({"--check", "--catalog=p.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ITENS.dbf: 1 record, 1 live, 0 problems\np.csv: 2 products, 0 problems\n");

  // The table is reported before the catalogue is opened, so its line is printed even though the
  // run then fails. A missing file is an error on standard error, not a problem to be counted.
  r = run_program({"--check", "--catalog=none.csv"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "ITENS.dbf: 1 record, 1 live, 0 problems\n");
  EXPECT_EQ(r.err, "pedido: none.csv: No such file or directory\n");
}

}  // namespace
