// What the tests of the order sheet and the workbook share: tables of items
// to export, the program run on them, and text helpers for what the readers print.
#pragma once

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"

namespace sheettest {

// Writes ITENS.dbf with `records` (tabletest::item lines) into the current directory.
void write_table(const std::vector<std::string>& records);

// Records 1..count: "Produto 0000000001"..., prices and quantities that vary,
// dates going back one day per item from 22/12/2026.
std::vector<std::string> numbered_records(int count);

// ITENS.dbf whose DESCRICAO is `width` characters wide, holding one item with
// `description`, as a table another program made might be.
void write_wide_table(int width, const std::string& description);

// Runs the program with `args` behind `prefix`, shell text put before it:
// environment assignments, or a command that runs what follows it. Standard
// output is left out; `err` holds what it wrote to standard error.
clitest::Run run_behind(const std::string& prefix, const std::vector<std::string>& args);

// A prefix for run_behind under which every file the program writes holds at
// most 4 KiB: a disk that fills up, the write failing with EFBIG.
inline constexpr const char* kFullDisk = "sh -c 'trap \"\" XFSZ; ulimit -f 4; exec \"$0\" \"$@\"'";

// Runs `command`; fails the test unless it exits with 0.
std::string run(const std::string& command);

// "DD/MM/YYYY" of today, as the program dates an export.
std::string today();

// `text` split at line ends, blank lines left out, runs of blanks made one.
std::vector<std::string> squeezed_lines(const std::string& text);

// `text` split at runs of blanks.
std::vector<std::string> words(const std::string& text);

}  // namespace sheettest
