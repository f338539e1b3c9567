// The option parser, case by case: what each command line chooses, or the
// one-line complaint it earns.
#include "app/cli/arguments.h"

#include <gtest/gtest.h>

namespace {

using pedido::cli::Command;

// One command line, without the program's name, and what the parser must make of it. When error is
// not empty, the other expected values are filler, since the loop then compares the message alone.
struct Case {
  std::vector<std::string_view> args;
  Command command;
  std::string directory;  // "" for none
  std::string format;     // "" for none
  int code_page;
  // Only the start of the message, so a row may stop early: the complaint about 'xml' ends before
  // the list of formats, and a new format doesn't break it.
  std::string error;  // "" when the line is sound
};

// Long names may be shortened while one option fits: --exp is --export, but --c fits several and
// is refused. A help or version option ends the reading, so --safe-csv before --help draws no
// complaint about the missing --export=csv.
TEST(Arguments, ChoosesCommandsAndComplainsAsGnuToolsDo) {
  const Case cases[] = {
      {{}, Command::kEditor, "", "", 437, ""},
      {{"orders"}, Command::kEditor, "orders", "", 437, ""},
      {{"-h"}, Command::kHelp, "", "", 437, ""},
      {{"--help"}, Command::kHelp, "", "", 437, ""},
      {{"--he"}, Command::kHelp, "", "", 437, ""},
      {{"-V"}, Command::kVersion, "", "", 437, ""},
      {{"--version", "--bogus"}, Command::kVersion, "", "", 437, ""},  // nothing after it is read
      {{"-hV"}, Command::kHelp, "", "", 437, ""},
      {{"--export=csv"}, Command::kExport, "", "csv", 437, ""},
      {{"--export", "csv", "dir"}, Command::kExport, "dir", "csv", 437, ""},
      {{"dir", "--exp=csv"}, Command::kExport, "dir", "csv", 437, ""},
      {{"--codepage=850"}, Command::kEditor, "", "", 850, ""},
      {{"--codepage", "1252", "--export=csv"}, Command::kExport, "", "csv", 1252, ""},
      {{"--", "--help"}, Command::kEditor, "--help", "", 437, ""},
      {{"-"}, Command::kEditor, "-", "", 437, ""},
      {{"--export=csv", "--export=csv"}, Command::kExport, "", "csv", 437, ""},
      {{"--export"}, Command::kEditor, "", "", 437, "option '--export' requires an argument"},
      {{"--export=xml"},
       Command::kEditor,
       "",
       "",
       437,
       "invalid argument 'xml' for '--export'; valid arguments are "},
      {{"--codepage=1250"},
       Command::kEditor,
       "",
       "",
       437,
       "invalid argument '1250' for '--codepage'; valid arguments are 437, 850, 1252"},
      {{"--help=me"}, Command::kEditor, "", "", 437, "option '--help' doesn't allow an argument"},
      {{"--bogus"}, Command::kEditor, "", "", 437, "unrecognized option '--bogus'"},
      {{"--"}, Command::kEditor, "", "", 437, ""},
      {{"-x"}, Command::kEditor, "", "", 437, "invalid option -- 'x'"},
      {{"a", "b"}, Command::kEditor, "a", "", 437, "extra operand 'b'"},
      {{"--check"}, Command::kCheck, "", "", 437, ""},
      {{"--rep", "dir"}, Command::kRepair, "dir", "", 437, ""},
      {{"--c"},
       Command::kEditor,
       "",
       "",
       437,
       "option '--c' is ambiguous; possibilities: '--codepage' '--check'"},
      {{"--safe-csv", "--export=csv"}, Command::kExport, "", "csv", 437, ""},
      {{"--safe-csv"}, Command::kEditor, "", "", 437, "option '--safe-csv' requires '--export=csv'"},
      {{"--export=xlsx", "--safe"},
       Command::kEditor,
       "",
       "",
       437,
       "option '--safe-csv' requires '--export=csv'"},
      {{"--safe-csv", "--check"},
       Command::kEditor,
       "",
       "",
       437,
       "option '--safe-csv' requires '--export=csv'"},
      {{"--safe-csv", "--help"}, Command::kHelp, "", "", 437, ""},
      {{"--check", "--export=csv"},
       Command::kEditor,
       "",
       "",
       437,
       "options '--check' and '--export' cannot be combined"},
  };
  for (const Case& c : cases) {
    std::string line;
    // The arguments joined again, to name the failing row in the messages below.
    for (std::string_view a : c.args) line += " " + std::string(a);
    pedido::cli::Parsed p = pedido::cli::parse_arguments(c.args);
    if (c.error.empty()) {
      EXPECT_EQ(p.error, "") << line;
      EXPECT_EQ(p.arguments.command, c.command) << line;
      // A missing directory is read as "", the table's sign for none.
      EXPECT_EQ(p.arguments.directory.value_or(""), c.directory) << line;
      // The format is tested before its name is read, as a line without --export has none to point
      // to.
      EXPECT_EQ(p.arguments.format ? std::string(p.arguments.format->name) : "", c.format) << line;
      // Compared by its number, so that a row can say 850. The rows without --codepage expect 437.
      EXPECT_EQ(static_cast<int>(p.arguments.code_page), c.code_page) << line;
    } else {
      // A prefix match, with the full text shown on failure.
      EXPECT_TRUE(p.error.starts_with(c.error)) << line << ": " << p.error;
    }
  }
}

// --catalog names the editor's products for the editor and --check; the
// exports and --repair take it without a complaint and leave it unused.
TEST(Arguments, CatalogIsAFileNameForAnyCommand) {
  // Unlike in Case, the error here is the whole message.
  struct CatalogCase {
    std::vector<std::string_view> args;
    Command command;
    std::string catalog;  // "" for none
    std::string error;
  };
  // A value may follow as the next argument: "--cat" takes "../p.dbf" and leaves "dir" as the
  // operand. "--catalog" at the end has no value at all, while "--catalog=" has an empty one, and
  // the two complaints differ.
  const CatalogCase cases[] = {
      {{"--catalog=produtos.csv"}, Command::kEditor, "produtos.csv", ""},
      {{"--check", "--cat", "../p.dbf", "dir"}, Command::kCheck, "../p.dbf", ""},
      {{"--export=csv", "--catalog=p.csv"}, Command::kExport, "p.csv", ""},
      {{"--repair", "--catalog=p.csv"}, Command::kRepair, "p.csv", ""},
      {{"--catalog"}, Command::kEditor, "", "option '--catalog' requires an argument"},
      {{"--catalog="},
       Command::kEditor,
       "",
       "invalid argument '' for '--catalog'; give the name of a CSV file or a DBF table"},
  };
  for (const CatalogCase& c : cases) {
    std::string line;
    for (std::string_view a : c.args) line += " " + std::string(a);
    pedido::cli::Parsed p = pedido::cli::parse_arguments(c.args);
    // Serves both kinds of row, since a sound line expects "".
    EXPECT_EQ(p.error, c.error) << line;
    // After a refusal the command and the catalogue are not compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(p.arguments.command, c.command) << line;
    EXPECT_EQ(p.arguments.catalog.value_or(""), c.catalog) << line;
  }
}

// Every option of the table answers to its whole long name.
TEST(Arguments, EveryOptionAnswersToItsWholeName) {
  // Runs over the parser's own table, so an option added there is tried here with no change to the
  // test.
  for (const pedido::cli::Option& o : pedido::cli::options()) {
    // "csv" stands in for a value of any kind. It needn't suit the option: --codepage=csv earns a
    // complaint about its argument, which still shows that the name was known.
    std::string spelled = "--" + std::string(o.long_name) + (o.value_name.empty() ? "" : "=csv");
    pedido::cli::Parsed p = pedido::cli::parse_arguments({spelled});
    // Other complaints pass too, such as that of --safe-csv given without --export=csv.
    EXPECT_FALSE(p.error.starts_with("unrecognized")) << spelled;
  }
}

}  // namespace
