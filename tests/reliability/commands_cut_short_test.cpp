// The commands that run without the editor, cut short while they write a
// file of their own: a kill, a termination signal or a file-size limit
// (setrlimit in the child, SIGXFSZ left as it comes) during the copy a repair
// makes, or during an export to a named file. The copy's final name never
// holds a part of one, a signal that can be caught leaves no hidden file
// behind, the next repair works, and the export's old file stays as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/cli/cli_fixture.h"

namespace {

namespace fs = std::filesystem;
using tabletest::item;
using tabletest::read_file;
using tabletest::write_file;

// The names in the current directory that hold `part`.
std::vector<std::string> names_with(const std::string& part) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().find(part) != std::string::npos)
      out.push_back(e.path().filename().string());
  return out;
}

struct Ended {
  bool by_signal = false;
  int code = 0;  // the signal, or the exit status
  std::string err;
};

// Runs the program with `args` in the current directory, with the signals as
// a shell leaves them and, when `file_limit` is set, that file-size limit.
// When `signal` is set, sends it as soon as a name holding `watch`
// appears (the file being written). Returns how the program ended.
Ended run(const std::vector<std::string>& args, int signal = 0, const std::string& watch = "",
          rlim_t file_limit = RLIM_INFINITY) {
  std::vector<char*> argv = {const_cast<char*>(PEDIDO_PROGRAM)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string err_file = "pedido.stderr";
  pid_t child = fork();
  if (child == 0) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ}) ::signal(sig, SIG_DFL);
    rlimit limit{file_limit, file_limit};
    if (file_limit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
    if (!freopen("/dev/null", "w", stdout) || !freopen(err_file.c_str(), "w", stderr)) _exit(126);
    execv(PEDIDO_PROGRAM, argv.data());
    _exit(127);
  }
  if (signal != 0) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (names_with(watch).empty() && std::chrono::steady_clock::now() < give_up) {
      if (waitpid(child, &status, WNOHANG) == child) {  // ended before it wrote anything
        Ended e{WIFSIGNALED(status), WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), ""};
        e.err = read_file(err_file);
        fs::remove(err_file);
        return e;
      }
    }
    kill(child, signal);
  }
  int status = 0;
  waitpid(child, &status, 0);
  Ended e{WIFSIGNALED(status), WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), ""};
  e.err = read_file(err_file);
  fs::remove(err_file);
  return e;
}

// Whether `file` holds exactly `bytes`; says how it differs otherwise (the
// files are too large to print).
::testing::AssertionResult holds(const std::string& file, const std::string& bytes) {
  if (!fs::exists(file)) return ::testing::AssertionFailure() << file << " does not exist";
  const std::string there = read_file(file);
  if (there == bytes) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << file << " holds " << there.size() << " bytes, not the " << bytes.size() << " expected";
}

// A table of `n` records whose header counts one: a killed run's, which a
// repair copies aside before it puts the count right.
std::string stale_table(int n) {
  return tabletest::items_file(
      std::vector<std::string>(static_cast<size_t>(n), item(' ', "7", "Caneta", "12.50", "3", "20261222")), 1,
      2020, 1, 2, false);
}

class CommandsCutShort : public clitest::CliTest {};

TEST_F(CommandsCutShort, TheRepairsCopyIsWholeOrAbsent) {
  SCOPED_TRACE("a file-size limit during the copy is a write error");
  const std::string damaged = stale_table(30000);  // 1.3 MB, past the limit
  write_file("ITENS.dbf", damaged);
  Ended limited = run({"--repair"}, 0, "", 1 << 20);
  EXPECT_FALSE(limited.by_signal) << "ended by signal " << limited.code;
  EXPECT_EQ(limited.code, 1);
  EXPECT_EQ(limited.err, "pedido: ITENS.dbf.bak: File too large\n");
  EXPECT_FALSE(fs::exists("ITENS.dbf.bak")) << fs::file_size("ITENS.dbf.bak") << " bytes of a copy";
  EXPECT_EQ(names_with(".ITENS.dbf.bak."), std::vector<std::string>{});
  EXPECT_TRUE(holds("ITENS.dbf", damaged));
  Ended next = run({"--repair"});
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_TRUE(holds("ITENS.dbf.bak", damaged));

  for (int sig : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    // The kill comes as soon as the copy's file appears; a larger table when
    // the copy was whole by then.
    bool cut_in_the_copy = false;
    for (int records = 200000; !cut_in_the_copy && records <= 1600000; records *= 2) {
      fs::remove("ITENS.dbf.bak");
      for (const std::string& left : names_with(".ITENS.dbf.bak.")) fs::remove(left);  // by SIGKILL
      const std::string table = stale_table(records);
      write_file("ITENS.dbf", table);
      Ended killed = run({"--repair"}, sig, "ITENS.dbf.bak");
      ASSERT_TRUE(killed.by_signal) << killed.err;
      EXPECT_EQ(killed.code, sig);
      if (fs::exists("ITENS.dbf.bak")) {
        EXPECT_TRUE(holds("ITENS.dbf.bak", table)) << "a cut-short copy under the final name";
        continue;
      }
      cut_in_the_copy = true;
      EXPECT_TRUE(holds("ITENS.dbf", table));
      // A caught signal takes the hidden copy with it; SIGKILL cannot.
      if (sig != SIGKILL) {
        EXPECT_EQ(names_with(".ITENS.dbf.bak."), std::vector<std::string>{});
      }
      Ended after = run({"--repair"});
      EXPECT_EQ(after.code, 0) << after.err;
      EXPECT_TRUE(holds("ITENS.dbf.bak", table));
    }
    EXPECT_TRUE(cut_in_the_copy) << "every kill came after the copy was whole";
  }
}

TEST_F(CommandsCutShort, AnExportToAFileLeavesTheOldOneAndNoHiddenFile) {
  std::vector<std::string> records;
  for (int i = 1; i <= 200000; ++i)
    records.push_back(item(' ', std::to_string(i % 10000), "Produto", "1.25", "3", "20261222"));
  write_file("ITENS.dbf", tabletest::start_file(records));
  const std::vector<std::string> args = {"--export=csv", "--output=order.csv"};
  write_file("order.csv", "the one sent yesterday");

  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Ended e = run(args, sig, ".order.csv.");
    ASSERT_TRUE(e.by_signal) << "the export ended before the signal: " << e.code << " " << e.err;
    EXPECT_EQ(e.code, sig);
    EXPECT_EQ(names_with(".order.csv."), std::vector<std::string>{});
    EXPECT_EQ(read_file("order.csv"), "the one sent yesterday");
  }

  SCOPED_TRACE("a file-size limit");
  Ended limited = run(args, 0, "", 1 << 20);
  EXPECT_FALSE(limited.by_signal) << "ended by signal " << limited.code;
  EXPECT_EQ(limited.code, 1);
  EXPECT_EQ(limited.err, "pedido: " + fs::absolute("order.csv").string() + ": File too large\n");
  EXPECT_EQ(names_with(".order.csv."), std::vector<std::string>{});
  EXPECT_EQ(read_file("order.csv"), "the one sent yesterday");
}

}  // namespace
