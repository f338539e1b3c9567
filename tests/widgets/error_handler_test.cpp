// The default error handler on the headless terminal: the box and its buttons,
// Retry and Default as answers, the silent "in use" case, and Quit's report on
// standard error with exit code 1 — in a real child process for the exact bytes.
#include "runtime/widgets/error_handler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "runtime/console/console.h"
#include "runtime/console/headless_terminal.h"
#include "runtime/console/keys.h"
#include "runtime/core/call_stack.h"
#include "runtime/process/exit.h"
#include "runtime/table/workarea.h"
#include "tests/console/console_fixture.h"
#include "tests/support/dbfread.h"
#include "tests/support/temp_dir.h"

namespace rt {
namespace {

struct Exited {
  int code;
};

// A read error that may be retried but not given up, as no table error is.
Error retry_only_read_error() {
  Error e = Error::read("ITENS.dbf", EACCES);
  e.can_default = false;
  return e;
}

const Error kMissing = Error::open("ITENS.dbf", 2);
const std::string kMissingFirstLine = "\nError DBFNTX/1001  Open error: ITENS.dbf (DOS Error 2)";

Screen background() {
  Screen s(25, 80);
  for (int r = 0; r < 25; ++r) s.write(r, 0, std::string(80, static_cast<char>('A' + r)), make_attr(7, 0));
  s.cursor = Cursor{3, 4, kCursorNormal};
  return s;
}

class ErrorHandlerTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    console().screen = background();
    install_default_error_handler(end_program);
    set_exit_function([](int code) { throw Exited{code}; });
  }

  // Raises `e` expecting Quit; returns what went to standard error, or "(no exit)".
  std::string quit_output(const Error& e) {
    testing::internal::CaptureStderr();
    int code = -1;
    try {
      raise(e);
    } catch (const Exited& x) {
      code = x.code;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(console().terminal, nullptr) << "terminal given back before the report";
    return code == 1 ? err : "(no exit)";
  }
};

struct BoxCase {
  const char* name;
  Error error;
  std::string message_row10, message_row11, button_row13;
  std::string keys;  // the last one answers
  Recovery answer;
};

TEST_F(ErrorHandlerTest, BoxOffersWhatTheErrorAllows) {
  // clang-format off
  const std::vector<BoxCase> cases = {
      {"open error, Retry", kMissing, "Error DBFNTX/1001  Open error: ITENS.dbf", "(DOS Error 2)",
       " Quit    Retry    Default ", "r", Recovery::Retry},
      {"open error, Default by Tab", kMissing, "Error DBFNTX/1001  Open error: ITENS.dbf", "(DOS Error 2)",
       " Quit    Retry    Default ", "\t\t\r", Recovery::Default},
      {"corruption: no Retry", Error::corruption("ITENS.dbf", false), "",
       "Error DBFNTX/1012  Corruption detected: ITENS.dbf", " Quit    Default ", "rd", Recovery::Default},
      {"Retry without Default", retry_only_read_error(),
       "Error DBFNTX/1010  Read error: ITENS.dbf", "(DOS Error 5)", " Quit    Retry ", "dr", Recovery::Retry},
  };
  // clang-format on
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    install_terminal(std::make_unique<HeadlessTerminal>());
    term = static_cast<HeadlessTerminal*>(console().terminal.get());
    console().screen = background();
    term->check([&](const Screen& s) {
      EXPECT_NE(s.row_text(10).find(c.message_row10), std::string::npos) << s.row_text(10);
      EXPECT_NE(s.row_text(11).find(c.message_row11), std::string::npos) << s.row_text(11);
      EXPECT_NE(s.row_text(13).find(c.button_row13), std::string::npos) << s.row_text(13);
    });
    term->text(c.keys);
    const size_t depth = call_depth();
    EXPECT_EQ(raise(c.error), c.answer);
    EXPECT_EQ(call_depth(), depth);
    EXPECT_TRUE(term->script_done());
    EXPECT_EQ(console().screen, background());
  }
}

TEST_F(ErrorHandlerTest, RetryRepeatsUntilGivenUp) {
  term->text("rr").check(
      [](const Screen& s) { EXPECT_NE(s.row_text(11).find("(DOS Error 2)"), std::string::npos); });
  term->text("d");
  int tries = 0;
  while (raise(kMissing) == Recovery::Retry) ++tries;
  EXPECT_EQ(tries, 2);
  EXPECT_EQ(term->waits(), 3);
}

TEST_F(ErrorHandlerTest, EscShowsTheBoxAgain) {
  term->keys({key::kEsc, key::kEsc}).check([](const Screen& s) {
    EXPECT_NE(s.row_text(13).find(" Quit    Retry    Default "), std::string::npos);
  });
  term->text("d");
  EXPECT_EQ(raise(kMissing), Recovery::Default);
  EXPECT_EQ(term->waits(), 3);
  EXPECT_EQ(console().screen, background());
}

TEST_F(ErrorHandlerTest, FileInUseIsSilentAndSetsNetErr) {
  EXPECT_EQ(raise(Error::open("ITENS.dbf", kOsFileInUse)), Recovery::Default);
  EXPECT_TRUE(NETERR());
  EXPECT_EQ(term->waits(), 0);
  EXPECT_EQ(console().screen, background());
}

TEST_F(ErrorHandlerTest, QuitReportsTheRoutinesActiveAtTheFailure) {
  term->keys({key::kEnter});
  Frame main_routine("MAIN");
  const int line = __LINE__ + 1;
  RuntimeCall use("DBUSEAREA", std::source_location::current());
  EXPECT_EQ(quit_output(kMissing), kMissingFirstLine + "\nCalled from DBUSEAREA(0)  \nCalled from MAIN(" +
                                       std::to_string(line) + ")  ");
}

TEST_F(ErrorHandlerTest, QuitWithoutDosTextOrRoutines) {
  term->text("rd").keys({key::kEnter});
  EXPECT_EQ(quit_output(Error::write("ITENS.dbf", 0)), "\nError DBFNTX/1011  Write error: ITENS.dbf");
}

// A box nobody can answer ends the program as Quit for the error that opened it,
// also when the loss of input raises an error of its own inside the box.
TEST_F(ErrorHandlerTest, UnanswerableBoxQuits) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"no terminal", [] { console().terminal.reset(); }},
      {"input runs out", [] {}},
      {"input lost raises again", [] { console().on_input_lost = [] { raise(Error::read("", EIO)); }; }},
  };
  for (const auto& [name, prepare] : cases) {
    SCOPED_TRACE(name);
    install_terminal(std::make_unique<HeadlessTerminal>());
    console().on_input_lost = nullptr;
    prepare();
    Frame main_routine("MAIN", 7);
    EXPECT_EQ(quit_output(kMissing), kMissingFirstLine + "\nCalled from MAIN(7)  ");
  }
}

// A terminal that notes on standard error when the driver is destroyed.
class NotingTerminal : public HeadlessTerminal {
 public:
  ~NotingTerminal() override { std::fputs("[terminal restored]", stderr); }
};

// Runs `body` in a child whose standard error is a pipe; returns its exit status and output.
std::pair<int, std::string> in_child(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "pipe failed"};
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    body();
    _exit(99);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(ErrorHandlerProcess, QuitOnMissingTableWritesTheReportAndExitsWithOne) {
  const std::source_location call_in_main = std::source_location::current();
  auto [code, err] = in_child([&] {
    auto terminal = std::make_unique<NotingTerminal>();
    terminal->keys({key::kEnter});
    install_terminal(std::move(terminal));
    install_default_error_handler(end_program);
    set_exit_function(nullptr);
    Frame main_routine("MAIN");
    RuntimeCall use("DBUSEAREA", call_in_main);
    raise(kMissing);
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err,
            "[terminal restored]\nError DBFNTX/1001  Open error: ITENS.dbf (DOS Error 2)"
            "\nCalled from DBUSEAREA(0)  \nCalled from MAIN(" +
                std::to_string(call_in_main.line()) + ")  ");
}

// Quit leaves no table half written: a stored record and the header reach the
// file, as a third-party reader shows, while an added record whose assignments
// were interrupted by the error is left out rather than stored half filled.
TEST(ErrorHandlerProcess, QuitClosesOpenTables) {
  testsupport::TempDir dir;
  std::filesystem::copy_file(testsupport::shipped_table(), dir / "ITENS.dbf");
  auto [code, err] = in_child([] {
    auto terminal = std::make_unique<HeadlessTerminal>();
    terminal->keys({key::kEnter});
    install_terminal(std::move(terminal));
    install_default_error_handler(end_program);
    set_exit_function(nullptr);
    if (!DBUSEAREA(true, "", "ITENS", "", false, false)) _exit(98);
    DBAPPEND();
    FIELD_ASSIGN("COD", Value(7));
    DBAPPEND();
    FIELD_ASSIGN("COD", Value(8));
    raise(Error::write("ITENS.dbf", 0));
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "\nError DBFNTX/1011  Write error: ITENS.dbf");
  testsupport::DbfreadView read = testsupport::dbfread("ITENS.dbf");
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.records.size(), 1u) << read.text();
  EXPECT_EQ(read.records[0].value("COD"), "7") << read.text();
  EXPECT_EQ(std::filesystem::file_size(dir / "ITENS.dbf"), 194u + 45u + 1u);
}

}  // namespace
}  // namespace rt
