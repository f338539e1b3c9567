// Where the order sheet and the workbook go, for both formats alike: standard
// output only when it is not a terminal, a named file replaced only by a whole
// export (never while the editor holds the table, never half-written on a full
// disk), and never the table itself. What arrives is read back by poppler and
// openpyxl.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/table/file.h"
#include "tests/export/sheet_fixture.h"
#include "tests/table/table_fixture.h"

namespace {

namespace fs = std::filesystem;
using clitest::run_program;

struct SheetFormat {
  const char* name;
  const char* write_failure;  // the line a full disk gives
};
const SheetFormat kFormats[] = {
    {"pdf", "pedido: cannot write the sheet: File too large\n"},
    {"xlsx", "pedido: cannot write the workbook: File too large\n"},
};

// Fails the test unless `file` is a whole export in `format`, as its reader sees it.
void expect_readable(const std::string& format, const std::string& file) {
  if (format == "pdf") {
    sheettest::run("pdfinfo '" + file + "' >/dev/null 2>&1");
  } else {
    sheettest::run("/usr/bin/python3 -c 'import openpyxl, sys; openpyxl.load_workbook(sys.argv[1])' '" +
                   file + "'");
  }
}

// Runs the program with a pseudo-terminal as its standard output; returns its
// exit status and what it wrote to standard error.
clitest::Run run_on_terminal(const std::vector<std::string>& args) {
  clitest::Run r;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(terminal, 0);
  int err_pipe[2];
  EXPECT_EQ(pipe(err_pipe), 0);
  std::vector<char*> argv = {const_cast<char*>(PEDIDO_PROGRAM)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    dup2(terminal, STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    execv(PEDIDO_PROGRAM, argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  close(terminal);
  char buffer[512];
  for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;)
    r.err.append(buffer, static_cast<size_t>(n));
  close(err_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class SheetOutput : public clitest::CliTest {};

TEST_F(SheetOutput, StandardOutputTakesTheExportUnlessItIsATerminal) {
  sheettest::write_table(sheettest::numbered_records(2));
  for (const SheetFormat& format : kFormats) {
    SCOPED_TRACE(format.name);
    std::string type = format.name, piped_file = "piped." + type;
    clitest::Run piped = run_program({"--export=" + type, "--output=-"}, "> " + piped_file);
    ASSERT_EQ(piped.status, 0) << piped.err;
    expect_readable(type, piped_file);

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--export=" + type}, {"--export=" + type, "--output=-"}}) {
      clitest::Run r = run_on_terminal(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "pedido: standard output is a terminal; write the " + type +
                           " to a file (--output=FILE) or redirect standard output\n");
    }
    // Named through a link, as /dev/stdout is one: the terminal is refused, the link stays.
    fs::create_symlink("/proc/self/fd/1", "terminal");
    clitest::Run named = run_on_terminal({"--export=" + type, "--output=terminal"});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "pedido: " + fs::absolute("terminal").string() + " is a terminal; write the " +
                             type + " to a file\n");
    EXPECT_TRUE(fs::is_symlink("terminal"));
    fs::remove("terminal");
  }
}

// A small export fails when the program's output buffer (64 KiB) is flushed, a
// large one inside the writer: either way one line says so.
TEST_F(SheetOutput, AFullStandardOutputIsReportedOnce) {
  const struct {
    int items;
    const char* pdf;
    const char* xlsx;
  } cases[] = {
      {2, "pedido: write error: No space left on device\n", "pedido: write error: No space left on device\n"},
      {3000, "pedido: cannot write the sheet: No space left on device\n",
       "pedido: cannot write the workbook: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.items);
    std::vector<std::string> records;
    for (int i = 1; i <= c.items; ++i)
      records.push_back(tabletest::item(' ', std::to_string(i), "Produto " + std::to_string(i),
                                        std::to_string(i % 1000) + ".25", "3", "20261222"));
    sheettest::write_table(records);
    for (const SheetFormat& format : kFormats) {
      SCOPED_TRACE(format.name);
      clitest::Run full = run_program({"--export=" + std::string(format.name)}, "> /dev/full");
      EXPECT_EQ(full.status, 1);
      EXPECT_EQ(full.err, std::string_view(format.name) == "pdf" ? c.pdf : c.xlsx);
    }
  }
}

TEST_F(SheetOutput, AnExistingFileIsReplacedOnlyByAWholeExport) {
  // 100 items: more than the 4 KiB a full disk lets through, in either format.
  sheettest::write_table(sheettest::numbered_records(100));
  // The workbook is first made in a scratch file of the temporary directory.
  fs::create_directory("scratch");
  const std::string full_disk = "TMPDIR=\"$PWD/scratch\" " + std::string(sheettest::kFullDisk);
  for (const SheetFormat& format : kFormats) {
    SCOPED_TRACE(format.name);
    std::string type = format.name, file = "order." + type;
    std::vector<std::string> args = {"--export=" + type, "--output=" + file};
    tabletest::write_file(file, "the one sent yesterday");
    auto untouched = [&] {
      EXPECT_EQ(tabletest::read_file(file), "the one sent yesterday");
      size_t files =
          static_cast<size_t>(std::distance(fs::directory_iterator("."), fs::directory_iterator()));
      EXPECT_EQ(files, 3u) << "a temporary file was left behind";
      EXPECT_TRUE(fs::is_empty("scratch")) << "a scratch file was left behind";
    };
    {
      SCOPED_TRACE("the table is held by the editor");
      rt::OpenedFile held = rt::open_posix_file("ITENS.dbf", rt::Access::kReadWrite, rt::Sharing::kExclusive);
      ASSERT_TRUE(held.file);
      clitest::Run r = run_program(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "pedido: ITENS.dbf is in use by another program\n");
      untouched();
    }
    {
      SCOPED_TRACE("the disk fills up");
      clitest::Run r = sheettest::run_behind(full_disk, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, format.write_failure);
      untouched();
    }
    clitest::Run r = run_program(args);
    ASSERT_EQ(r.status, 0) << r.err;
    expect_readable(type, file);
    fs::remove(file);
  }
}

TEST_F(SheetOutput, TheTableItselfIsNeverTheOutput) {
  sheettest::write_table(sheettest::numbered_records(3));
  const std::string table = tabletest::read_file("ITENS.dbf");
  fs::create_directory("order");
  fs::copy_file("ITENS.dbf", "order/ITENS.dbf");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--export=pdf", "--output=ITENS.dbf"},
                                               {"--export=xlsx", "--output=./ITENS.dbf"},
                                               {"--export=pdf", "--output=order/ITENS.dbf", "order"}}) {
    clitest::Run r = run_program(args);
    EXPECT_EQ(r.status, 2) << args[1];
    EXPECT_EQ(r.err, "pedido: --output names the table itself, ITENS.dbf\n");
  }
  EXPECT_EQ(tabletest::read_file("ITENS.dbf"), table);
  EXPECT_EQ(tabletest::read_file("order/ITENS.dbf"), table);
}

// Puts the file at `from` at `to` too: a hard link where it can, else a copy.
void place(const fs::path& from, const fs::path& to) {
  std::error_code failed;
  fs::create_hard_link(from, to, failed);
  if (failed) fs::copy_file(from, to);
}

// The writers are modules found from the program's own place: beside it in the
// build tree (every other test), in ../lib/pedido from its directory once
// installed. Without its module a format says so, exits 1 and makes no file.
TEST_F(SheetOutput, EachWriterIsAModuleFoundFromTheProgramsOwnPlace) {
  sheettest::write_table(sheettest::numbered_records(2));
  fs::create_directories("tree/bin");
  fs::create_directories("tree/lib/pedido");
  fs::create_directories("alone");
  place(PEDIDO_PROGRAM, "tree/bin/pedido");
  place(PEDIDO_PROGRAM, "alone/pedido");
  for (const SheetFormat& format : kFormats) {
    const std::string type = format.name, module = "pedido-export-" + type + ".so";
    place(PEDIDO_BINARY_DIR "/" + module, "tree/lib/pedido/" + module);
  }
  for (const SheetFormat& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string type = format.name, file = "order." + type;
    int status = -1;
    std::string err = testsupport::run_command(
        "'" + (dir() / "tree/bin/pedido").string() + "' --export=" + type + " --output=" + file + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << err;
    expect_readable(type, file);

    fs::remove(file);
    err = testsupport::run_command(
        "'" + (dir() / "alone/pedido").string() + "' --export=" + type + " --output=" + file + " 2>&1",
        &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "pedido: cannot export " + type + ": its module pedido-export-" + type +
                       ".so is not installed (looked for " + (dir() / "alone").string() + "/pedido-export-" +
                       type + ".so and " + (dir() / "lib/pedido").string() + "/pedido-export-" + type +
                       ".so)\n");
    EXPECT_FALSE(fs::exists(file));
  }
}

}  // namespace
