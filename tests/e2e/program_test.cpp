// The real program in a 25x80 pseudo-terminal, its output interpreted by
// libvterm, and the table checked afterwards by a third-party DBF reader:
// start-up, the grid, entry, correction, removal, the ways out and their codes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/dbfread.h"
#include "tests/support/key_bytes.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"

namespace {

using e2e::Options;
using e2e::PtySession;

// Palette indices as the emulator reports them. Bright white is 7 + 8 = 15, a separate index from
// plain white, so a cell drawn in the wrong intensity fails the comparison.
constexpr int kBlack = 0, kRed = 1, kBlue = 4, kWhite = 7, kBrightWhite = 15;
using e2e::kBackspace, e2e::kDel, e2e::kEnter, e2e::kEsc, e2e::kPgDn, e2e::kUp;

// Reads to the end of the stream without asking for a size first, so it also works on /proc files,
// whose reported size is 0. A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Gives each test its own directory with a fresh copy of the shipped table, so that a test can
// fill, damage or remove ITENS.dbf without touching another's.
class Program : public ::testing::Test {
 protected:
  // copy_file without options throws if the target exists. That holds here because googletest
  // builds a new fixture, and so a new dir_, for each test.
  void SetUp() override { std::filesystem::copy_file(testsupport::shipped_table(), dir_ / "ITENS.dbf"); }

  // The working directory is what leads the program to this test's table, since no path is passed
  // to it. Each call starts another process on the same directory, which lets a test run several
  // in turn or two at once.
  std::unique_ptr<PtySession> start() {
    Options o;
    o.argv = {PEDIDO_PROGRAM};
    o.cwd = dir_.path().string();
    return std::make_unique<PtySession>(o);
  }
  // Types `keys` and waits until the program has taken them in and waits for its next key.
  static void type(PtySession& s, const std::string& keys) {
    s.send(keys);
    // A fatal assertion in a helper returns from the helper alone: the test is marked failed but
    // goes on with its next line.
    ASSERT_TRUE(s.wait_ready());
  }
  // The table as dbfread reads it.
  testsupport::DbfreadView dump() {
    // A reader error is recorded as a failure, yet the view is still returned, so the caller's own
    // checks run and print what was read.
    testsupport::DbfreadView view = testsupport::dbfread(dir_ / "ITENS.dbf");
    EXPECT_EQ(view.error, "");
    return view;
  }
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  testsupport::TempDir dir_;
};

TEST_F(Program, StartsInEntryShowsTheGridAndLeavesWithEsc) {
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("Incluindo produto...")) << s->screen_text();
  ASSERT_TRUE(s->wait_ready());
  type(*s, kEnter);  // the suggestion
  type(*s, kEnter);  // stored; the form opens again
  // Code 2 in the new form shows that item 1 was stored and the next code suggested. The grid
  // checks below rely on there being exactly one item.
  ASSERT_TRUE(s->wait_for_text("Codigo:   2"));
  type(*s, kEsc);

  EXPECT_NE(s->row_text(0).find("Pedido feito com DbEdit - By QOR - "), std::string::npos);
  EXPECT_EQ(s->cell(0, 0).bg, kWhite);
  EXPECT_EQ(s->cell(0, 0).fg, kBlack);
  EXPECT_EQ(s->cell(1, 40).bg, kBlue);
  EXPECT_EQ(s->row_text(3).substr(0, 18), "  Codigo   Descric");
  EXPECT_EQ(s->glyph(4, 1), U'═');
  EXPECT_EQ(s->glyph(4, 9), U'╤');
  EXPECT_EQ(s->glyph(5, 9), U'│');
  EXPECT_EQ(s->glyph(19, 65), U'╧');
  EXPECT_NE(s->row_text(5).find("Produto 0000000001"), std::string::npos);
  EXPECT_EQ(s->glyph(5, 7), U'1');
  // Codes are right-aligned, so the digit of item 1 stands in column 7, just before the separator
  // in column 9. The description at column 20 of the same row keeps its white background: the
  // highlight covers one cell, not the row.
  EXPECT_EQ(s->cell(5, 7).bg, kRed);  // the highlight on the last (only) item
  EXPECT_EQ(s->cell(5, 7).fg, kBrightWhite);
  EXPECT_EQ(s->cell(5, 20).bg, kWhite);
  EXPECT_NE(s->row_text(21).find("R$"), std::string::npos);
  EXPECT_EQ(s->cell(21, 64).bg, kBrightWhite);
  EXPECT_NE(s->row_text(24).find("<Insert>inclui   <ENTER>altera"), std::string::npos);
  EXPECT_FALSE(s->cursor_visible());

  // The first Esc left the entry form, this one leaves the grid and ends the program. It goes
  // through send, not type, because no further key wait will come.
  s->send(kEsc);
  EXPECT_EQ(s->wait_exit(), 0);
  EXPECT_FALSE(s->alt_screen());
  EXPECT_TRUE(s->cursor_visible());
  for (int r = 0; r < 25; ++r) EXPECT_EQ(s->row_text(r), std::string(80, ' '));
  EXPECT_EQ(s->cursor_row(), 0);
  EXPECT_EQ(s->cursor_col(), 0);
  EXPECT_EQ(s->stderr_text(), "");
}

TEST_F(Program, StoresTwoItemsThatAThirdPartyReaderReads) {
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("Incluindo produto..."));
  ASSERT_TRUE(s->wait_ready());
  // Each pass stores one item: the first Enter accepts the suggestion, the second stores it and
  // opens the form again with the next code.
  for (int i = 0; i < 2; ++i) {
    type(*s, kEnter);
    type(*s, kEnter);
  }
  type(*s, kEsc);
  s->send(kEsc);
  ASSERT_EQ(s->wait_exit(), 0);
  testsupport::DbfreadView read = dump();
  std::string out = read.text();
  EXPECT_EQ(read.records.size(), 2u) << out;
  EXPECT_NE(out.find("live COD=1 DESCRICAO='Produto 0000000001'"), std::string::npos) << out;
  EXPECT_NE(out.find("live COD=2 DESCRICAO='Produto 0000000002'"), std::string::npos) << out;
  // The header takes 194 bytes, each record 45, and one end-of-file byte follows: 194 + 90 + 1 =
  // 285.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "ITENS.dbf"), 194u + 2 * 45 + 1);
}

// Three runs work on the same file, each in its own block so that its session is gone before the
// next starts. What one run leaves on disk is the starting point of the next.
TEST_F(Program, AddsCorrectsRemovesThenASecondRunZaps) {
  {
    auto s = start();
    ASSERT_TRUE(s->wait_for_text("Incluindo produto..."));
    ASSERT_TRUE(s->wait_ready());
    for (int i = 0; i < 3; ++i) {
      type(*s, kEnter);
      type(*s, kEnter);
    }
    // Leaving entry puts the highlight on the last item, number 3, so the item numbers noted below
    // count up from there.
    type(*s, kEsc);
    type(*s, kUp);     // item 2
    type(*s, kEnter);  // correction box
    ASSERT_NE(s->screen_text().find("Alterando QTD e Preco"), std::string::npos);
    EXPECT_EQ(s->glyph(13, 10), U'╔');
    type(*s, "7");
    type(*s, kEnter);
    // No Enter may follow: the read has already ended, and in the grid Enter would open the
    // correction box again.
    type(*s, "12.50");  // typed full: the read ends and both are written
    type(*s, kUp);      // item 1
    type(*s, kDel);
    EXPECT_NE(s->screen_text().find("Cuidado !!! - Apagar produto ?"), std::string::npos);
    EXPECT_EQ(s->glyph(10, 21), U'┌');
    EXPECT_EQ(s->cell(11, 30).bg, kRed);
    EXPECT_EQ(s->cell(13, 35).bg, kBlue);  // "SIM" selected
    type(*s, "s");
    s->send(kEsc);
    ASSERT_EQ(s->wait_exit(), 0);
  }
  testsupport::DbfreadView read = dump();
  std::string out = read.text();
  EXPECT_EQ(read.records.size(), 3u) << out;
  EXPECT_NE(out.find("live COD=2 DESCRICAO='Produto 0000000002' PRECO=12.5 QTD=7"), std::string::npos) << out;
  // Removal marks the record and leaves it in place, which is why three records are still read
  // above. The leading newline ties the match to the start of a line.
  EXPECT_EQ(count(out, "\ndeleted COD=1 "), 1) << out;

  // A run with only a correction and a removal leaves the header as it was.
  std::string header_before = read_file(dir_ / "ITENS.dbf").substr(0, 32);
  {
    auto s = start();
    ASSERT_TRUE(s->wait_for_text("Incluindo produto..."));
    ASSERT_TRUE(s->wait_ready());
    type(*s, kEsc);
    type(*s, kEnter);
    type(*s, "9");
    // Ends the read from the quantity field, without going through the price.
    type(*s, kPgDn);  // PgDn ends the read
    type(*s, kDel);
    type(*s, kEnter);
    s->send(kEsc);
    ASSERT_EQ(s->wait_exit(), 0);
  }
  // In a DBF file the first 32 bytes hold the record count and the date of last update; the field
  // descriptions come after them.
  EXPECT_EQ(read_file(dir_ / "ITENS.dbf").substr(0, 32), header_before);
  // One mark is item 1 from the first run, the other the item removed in this one.
  EXPECT_EQ(count(dump().text(), "\ndeleted "), 2);

  {
    auto s = start();
    ASSERT_TRUE(s->wait_for_text("Incluindo produto..."));
    ASSERT_TRUE(s->wait_ready());
    type(*s, kEsc);
    type(*s, kBackspace);
    EXPECT_NE(s->screen_text().find("Cuidado !!! Apagar todos os produtos ?"), std::string::npos);
    type(*s, "s");
    s->send(kEsc);
    ASSERT_EQ(s->wait_exit(), 0);
  }
  // Unlike the removals above, this leaves no records at all, not even marked ones. The file
  // shrinks to the header and the end mark: 194 + 1 = 195.
  EXPECT_EQ(dump().records.size(), 0u);
  EXPECT_EQ(std::filesystem::file_size(dir_ / "ITENS.dbf"), 195u);
}

// The line of MAIN that opens the table, as "Called from" reports it.
int open_line_in_main() {
  // Looking the line up in the source keeps the expected report right when main_routine.cpp is
  // edited. The first line holding the call text counts, numbered from 1; if none does, or the
  // file cannot be opened, the result is -1 and the comparison fails.
  std::ifstream in(std::string(PEDIDO_SOURCE_DIR) + "/app/main_routine.cpp");
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (line.find("rt::DBUSEAREA(") != std::string::npos) return n;
  return -1;
}

TEST_F(Program, MissingTableQuitWritesTheErrorAndEndsWithOne) {
  std::filesystem::remove(dir_ / "ITENS.dbf");
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("Error DBFNTX/1001  Open error: ITENS.dbf")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("(DOS Error 2)"));
  ASSERT_TRUE(s->wait_ready());
  EXPECT_NE(s->screen_text().find("Quit"), std::string::npos);
  EXPECT_NE(s->screen_text().find("Retry"), std::string::npos);
  EXPECT_NE(s->screen_text().find("Default"), std::string::npos);
  s->send(kEnter);  // "Quit" is selected
  EXPECT_EQ(s->wait_exit(), 1);
  EXPECT_EQ(s->stderr_text(),
            "\nError DBFNTX/1001  Open error: ITENS.dbf (DOS Error 2)\nCalled from DBUSEAREA(0)  "
            "\nCalled from MAIN(" +
                std::to_string(open_line_in_main()) + ")  ");
  // A failed open must not leave a new, empty table behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ITENS.dbf"));
}

TEST_F(Program, MissingTableDefaultEndsWithZero) {
  std::filesystem::remove(dir_ / "ITENS.dbf");
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("(DOS Error 2)"));
  ASSERT_TRUE(s->wait_ready());
  s->send("d");
  EXPECT_EQ(s->wait_exit(), 0);
  EXPECT_EQ(s->stderr_text(), "");
}

TEST_F(Program, MissingTableRetryAfterTheFileIsBackGoesOn) {
  std::filesystem::rename(dir_ / "ITENS.dbf", dir_ / "away.dbf");
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("(DOS Error 2)"));
  ASSERT_TRUE(s->wait_ready());
  // type returns once the program waits for a key again, so this retry has been made and has
  // failed before the file is put back.
  type(*s, "r");  // still missing: the box comes back
  ASSERT_TRUE(s->wait_for_text("(DOS Error 2)"));
  std::filesystem::rename(dir_ / "away.dbf", dir_ / "ITENS.dbf");
  s->send("r");
  ASSERT_TRUE(s->wait_for_text("Incluindo produto...")) << s->screen_text();
  ASSERT_TRUE(s->wait_ready());
  type(*s, kEsc);
  s->send(kEsc);
  EXPECT_EQ(s->wait_exit(), 0);
}

TEST_F(Program, ASecondCopyEndsAtOnceWithZero) {
  auto first = start();
  ASSERT_TRUE(first->wait_for_text("Incluindo produto..."));
  // Taken once the first copy shows its form, and compared after the second has ended: the second
  // must leave every byte as it was.
  std::string before = read_file(dir_ / "ITENS.dbf");
  auto second = start();
  EXPECT_EQ(second->wait_exit(), 0);
  EXPECT_EQ(second->stderr_text(), "");
  EXPECT_EQ(read_file(dir_ / "ITENS.dbf"), before);
  ASSERT_TRUE(first->running());
  first->send(kEsc);
  ASSERT_TRUE(first->wait_ready());
  first->send(kEsc);
  EXPECT_EQ(first->wait_exit(), 0);
}

TEST_F(Program, TerminationSignalsWriteThePendingItemAndRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    // The earlier pass left its item in the table, and SetUp's copy is there even on the first
    // pass, so without overwrite_existing this would throw.
    std::filesystem::copy_file(testsupport::shipped_table(), dir_ / "ITENS.dbf",
                               std::filesystem::copy_options::overwrite_existing);
    auto s = start();
    ASSERT_TRUE(s->wait_for_text("Incluindo produto..."));
    ASSERT_TRUE(s->wait_ready());
    type(*s, kEnter);
    type(*s, kEnter);  // stored; the append is not yet in the header
    type(*s, kEsc);
    type(*s, kEnter);  // the correction box: a changed record is pending after the read
    type(*s, "5");
    type(*s, kPgDn);
    s->signal(sig);
    // The exit status follows the shell convention: 143 for SIGTERM, 129 for SIGHUP, 130 for
    // SIGINT.
    EXPECT_EQ(s->wait_exit(), 128 + sig) << "signal " << sig;
    EXPECT_FALSE(s->alt_screen());
    EXPECT_TRUE(s->cursor_visible());
    std::string file = read_file(dir_ / "ITENS.dbf");
    EXPECT_EQ(file.size(), 194u + 45 + 1) << "signal " << sig;
    // Byte 4 is the lowest byte of the DBF record count, which is stored little-endian from there.
    EXPECT_EQ(file[4], 1) << "the header counts the item";
    EXPECT_EQ(file.back(), '\x1a');
    // The blanks on both sides keep a quantity such as 50 from matching.
    EXPECT_NE(dump().text().find(" QTD=5 "), std::string::npos) << "signal " << sig;
  }
}

// Started with standard error closed, the editor puts /dev/null there before
// it opens anything: no file of its own (the terminal driver's wake pipe, the
// table) becomes descriptor 2, where an error report at the end would go.
TEST_F(Program, AClosedStandardErrorNeverBecomesTheTable) {
  Options o;
  // The shell closes descriptor 2 and then execs the program, passed to it as $0. Because exec
  // keeps the process, s.pid() below is the program's own and its /proc entry can be inspected.
  o.argv = {"/bin/sh", "-c", "exec \"$0\" 2>&-", PEDIDO_PROGRAM};
  o.cwd = dir_.path().string();
  PtySession s(o);
  ASSERT_TRUE(s.wait_for_text("Incluindo produto...")) << s.screen_text();
  std::error_code error;
  const std::filesystem::path descriptor = "/proc/" + std::to_string(s.pid()) + "/fd/2";
  EXPECT_EQ(std::filesystem::read_symlink(descriptor, error), "/dev/null") << error.message();
  ASSERT_TRUE(s.wait_ready());
  type(s, kEsc);
  s.send(kEsc);
  EXPECT_EQ(s.wait_exit(), 0);
  // Nothing was stored in this run, so the table must equal the shipped one byte for byte.
  EXPECT_EQ(read_file(dir_ / "ITENS.dbf"), read_file(testsupport::shipped_table()));
}

TEST_F(Program, AClosedTerminalEndsTheProgramWithoutSpinning) {
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("Incluindo produto..."));
  ASSERT_TRUE(s->wait_ready());
  type(*s, kEnter);
  type(*s, kEnter);
  s->hang_up();
  EXPECT_EQ(s->wait_exit(), 128 + SIGHUP);
  // The item stored before the hang-up is in the file complete: 194 + 45 + 1 = 240 bytes.
  EXPECT_EQ(read_file(dir_ / "ITENS.dbf").size(), 194u + 45 + 1);
}

// The libraries of the order sheet and the workbook come with their modules,
// which only an export loads: the editor maps none of them.
TEST_F(Program, TheEditorMapsNoLibraryOfTheExports) {
  auto s = start();
  ASSERT_TRUE(s->wait_for_text("Incluindo produto..."));
  std::string maps = read_file("/proc/" + std::to_string(s->pid()) + "/maps");
  // Guards the loop below: an empty or foreign map would contain none of the names and pass every
  // check there.
  ASSERT_NE(maps.find("libncursesw"), std::string::npos) << "the editor's maps are not these:\n" << maps;
  for (const char* library : {"libcairo", "libxlsxwriter", "libfontconfig", "libcrypto", "pedido-export-"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
  s->signal(SIGTERM);
  EXPECT_EQ(s->wait_exit(), 128 + SIGTERM);
}

}  // namespace
