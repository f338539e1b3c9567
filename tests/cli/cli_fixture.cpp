// The command-line fixture (cli_fixture.h): the real program run through the
// shell, its outputs and exit status caught.
#include "tests/cli/cli_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace clitest {

namespace {

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes the string, adds an escaped
  // quote and reopens: a'b becomes 'a'\''b'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

Run run_program(const std::vector<std::string>& args, const std::string& redirect,
                const std::string& environment) {
  // English messages, whatever the developer's locale; `environment` may say otherwise.
  std::string command = "export LC_ALL=C; unset LANGUAGE; " + environment + " " PEDIDO_PROGRAM;
  for (const std::string& a : args) command += " " + shell_quoted(a);
  const std::string err_file = "pedido.stderr";
  command += " 2>" + err_file + " " + redirect;
  Run run;
  run.out = testsupport::run_command(command, &run.status);
  run.err = tabletest::read_file(err_file);
  std::remove(err_file.c_str());
  return run;
}

std::string filter(const std::string& command, const std::string& input, int* status) {
  const std::string in_file = "filter.stdin";
  tabletest::write_file(in_file, input);
  std::string out = testsupport::run_command(command + " <" + in_file, status);
  std::remove(in_file.c_str());
  return out;
}

}  // namespace clitest
