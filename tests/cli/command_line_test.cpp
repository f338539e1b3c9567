// The program's answers to its command line, without a terminal: help and
// version on standard output, usage errors and a DIRECTORY that cannot be
// entered as one line on standard error, each with its exit code.
#include "tests/cli/cli_fixture.h"

namespace {

using clitest::run_program;

class CommandLine : public clitest::CliTest {};

TEST_F(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
  clitest::Run help = run_program({"--help"}, "</dev/null");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: pedido [OPTION]... [DIRECTORY]\n")) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(run_program({"-h"}).out, help.out);

  clitest::Run version = run_program({"-V"}, "</dev/null");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pedido " PEDIDO_VERSION_FOR_TESTS "\n");
}

TEST_F(CommandLine, MistakesAreOneLineAndAPointerToHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--bogus"}, "pedido: unrecognized option '--bogus'\nTry 'pedido --help'.\n"},
      {{"--export"}, "pedido: option '--export' requires an argument\nTry 'pedido --help'.\n"},
      {{"a", "b"}, "pedido: extra operand 'b'\nTry 'pedido --help'.\n"},
      {{"--export=json", "--safe-csv"},
       "pedido: option '--safe-csv' requires '--export=csv'\nTry 'pedido --help'.\n"},
      // Checked before the terminal, so the answer comes even without one.
      {{"no-such-directory"}, "pedido: no-such-directory: No such file or directory\n"},
      // A name from outside never acts on the terminal nor breaks the line.
      {{"evil\x1b]0;title\x07\n"}, "pedido: evil\\x1b]0;title\\x07\\x0a: No such file or directory\n"},
      {{"pedido\u202E24-vorp"}, "pedido: pedido\\u202E24-vorp: No such file or directory\n"},
      {{"--export=\x1b[2J"},
       "pedido: invalid argument '\\x1b[2J' for '--export'; valid arguments are csv, json, text, pdf, xlsx\n"
       "Try 'pedido --help'.\n"},
  };
  for (const Case& c : cases) {
    clitest::Run r = run_program(c.args, "</dev/null");
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(CommandLine, AHelpThatCannotBeWrittenFails) {
  clitest::Run r = run_program({"--help"}, ">/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pedido: write error: No space left on device\n");
}

}  // namespace
