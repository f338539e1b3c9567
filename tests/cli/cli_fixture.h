// What the command-line tests share: a fresh directory holding ITENS.dbf, the
// real program run in it with its outputs and exit status, and third-party
// readers (Python's csv module, jq) run over what it printed.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/table/table_fixture.h"

namespace clitest {

struct Run {
  std::string out, err;
  int status = -1;
};

// Runs the program with `args` (each quoted for the shell) in the current
// directory, in the C locale with no LANGUAGE; `redirect` is added to the
// command line as it is (">/dev/full"), `environment` put before it
// ("LC_ALL=C.UTF-8", "unset LC_ALL; LANG=pt_BR.UTF-8").
Run run_program(const std::vector<std::string>& args, const std::string& redirect = "",
                const std::string& environment = "");

// Runs `command` with `input` on its standard input and returns its standard output.
std::string filter(const std::string& command, const std::string& input, int* status = nullptr);

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = std::make_unique<testsupport::TempDir>(); }
  void TearDown() override { dir_.reset(); }
  const testsupport::TempDir& dir() const { return *dir_; }

 private:
  std::unique_ptr<testsupport::TempDir> dir_;
};

}  // namespace clitest
