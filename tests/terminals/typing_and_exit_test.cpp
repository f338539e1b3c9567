// The real program in a pty: keys typed ahead of a form's or box's closing key,
// Backspace and Ctrl+Backspace as the terminal's description has them, the
// cursor's shape while typing, and the terminal the run leaves behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/temp_dir.h"

namespace {

using rel::Answer;
using rel::kDel;
using rel::kEnter;
using rel::kEntryMessage;
using rel::kEsc;
using rel::kInsert;

constexpr std::string_view kKeyHelp = "<Insert>inclui   <ENTER>altera";

class Typing : public ::testing::Test {
 protected:
  void items(int n) {
    std::vector<rel::Record> records;
    for (int i = 1; i <= n; ++i)
      records.push_back(
          {double(i), "Item " + std::to_string(i), 2.5, 1, rt::date_from_dbf("20240105"), false});
    rel::write_table(dir_ / "ITENS.dbf", records);
  }
  std::unique_ptr<e2e::PtySession> start(const std::string& term = "xterm-256color") {
    rel::Launch how;
    how.dir = dir_.path();
    how.env = {{"TERM", term}};
    auto s = rel::start_program(how);
    return s;
  }
  std::string code_field(const e2e::PtySession& s) { return s.row_text(21).substr(9, 4); }

  testsupport::TempDir dir_;
};

// Keys that had reached the program when a form or box emptied the keyboard
// queue are gone, the Esc still inside its escape delay too. What a burst did
// is seen through a key sent after it: one that reaches the program before the
// burst's last closing key has been handled is dropped with the rest, so it is
// sent again until its effect shows, which only a program still where the
// burst left it can show.
TEST_F(Typing, KeysTypedAheadOfTheClosingKeyAreDropped) {
  struct Burst {
    const char* what;
    bool from_browse;
    std::string keys;
    int items;  // in the table afterwards
  };
  const Burst bursts[] = {
      {"Del n Esc: the item stays, the program runs on", true, kDel + "n" + kEsc, 3},
      {"Enter Enter Enter Esc: the correction is written, the program runs on", true,
       kEnter + kEnter + kEnter + kEsc, 3},
      {"Enter Enter Esc in the entry form: stored, the next form stays open", false, kEnter + kEnter + kEsc,
       4},
  };
  for (const Burst& b : bursts) {
    SCOPED_TRACE(b.what);
    items(3);
    auto s = start();
    ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
    if (b.from_browse) {
      ASSERT_EQ(rel::type(*s, kEsc), Answer::kShown);
    }
    s->send(b.keys);
    // No more input comes within the escape delay: what makes the trailing ESC
    // the Esc key rather than the start of a sequence.
    ASSERT_TRUE(s->wait_ready());
    if (b.from_browse) {
      // Insert opens the entry form: the browse still runs.
      ASSERT_EQ(rel::type(*s, kInsert), Answer::kShown);
      bool opened = s->find_text(kEntryMessage).has_value();
      EXPECT_TRUE(opened) << s->screen_text();
      if (!opened) continue;
    } else {
      // The next form (its code one more) has opened; Down goes to its quantity.
      bool next_form = s->wait_until([&] { return code_field(*s) == "   5"; });
      EXPECT_TRUE(next_form) << s->screen_text();
      if (!next_form) continue;
      s->send(rel::kDown);
      EXPECT_TRUE(s->wait_until([&] { return s->cursor_row() == 21 && s->cursor_col() == 56; }))
          << s->screen_text();
    }
    s->send(kEsc);
    ASSERT_TRUE(s->wait_until([&] { return !s->find_text(kEntryMessage) && s->find_text(kKeyHelp); }))
        << s->screen_text();
    EXPECT_EQ(rel::grid_items(*s).size(), size_t(b.items)) << s->screen_text();
    s->send(kEsc);
    EXPECT_EQ(s->wait_exit(), 0);
    EXPECT_EQ(rel::examine_table(dir_ / "ITENS.dbf").records.size(), size_t(b.items));
  }
}

// Backspace is the byte the description's kbs names; the other of 0x08 and
// 0x7F is Ctrl+Backspace, which deletes the word to the left.
TEST_F(Typing, BackspaceAndCtrlBackspaceFollowTheDescription) {
  struct Terminal {
    const char* term;
    std::string backspace, ctrl_backspace;
  };
  const Terminal terminals[] = {{"xterm-256color", "\x7f", "\x08"}, {"vt220", "\x08", "\x7f"}};
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(t.term);
    items(3);
    auto s = start(t.term);
    ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
    ASSERT_EQ(rel::type(*s, "123"), Answer::kShown);
    ASSERT_EQ(rel::type(*s, t.backspace), Answer::kShown);
    EXPECT_EQ(code_field(*s), "12  ");
    ASSERT_EQ(rel::type(*s, "3"), Answer::kShown);
    ASSERT_EQ(rel::type(*s, t.ctrl_backspace), Answer::kShown);
    EXPECT_EQ(code_field(*s), "    ");
    EXPECT_EQ(s->cursor_col(), 9);
    s->send(kEsc);
    ASSERT_TRUE(s->wait_ready());
    s->send(kEsc);
    EXPECT_EQ(s->wait_exit(), 0);
  }
}

// Insert switches the typing mode, not the cursor: it keeps its normal shape
// (xterm's "very visible" cursor, cvvis, never goes out).
TEST_F(Typing, InsertModeKeepsTheNormalCursor) {
  items(3);
  auto s = start();
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
  size_t from = s->raw_output().size();
  s->send(kInsert);  // nothing to show yet
  ASSERT_TRUE(s->wait_ready());
  ASSERT_EQ(rel::type(*s, "7"), Answer::kShown);
  ASSERT_EQ(rel::type(*s, "\x1b[H"), Answer::kShown);  // Home
  ASSERT_EQ(rel::type(*s, "8"), Answer::kShown);
  EXPECT_EQ(code_field(*s), "87  ") << "typed in insert mode";
  EXPECT_TRUE(s->cursor_visible());
  EXPECT_EQ(s->raw_output().find("\x1b[?12;25h", from), std::string::npos);
  s->send(kEsc);
  ASSERT_TRUE(s->wait_ready());
  s->send(kEsc);
  EXPECT_EQ(s->wait_exit(), 0);
}

// Started under a shell's earlier output, the program leaves on every way out a
// blank terminal with the cursor at the top left, keypad mode, mouse reporting
// and attributes off, so the next prompt appears at the top.
TEST_F(Typing, EveryWayOutLeavesABlankTerminalInNormalModes) {
  struct Way {
    const char* what;
    bool table;
    int status;
  };
  const Way ways[] = {
      {"Esc, Esc", true, 0}, {"SIGTERM", true, 128 + SIGTERM}, {"Quit in the error box", false, 1}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    std::filesystem::remove(dir_ / "ITENS.dbf");
    if (w.table) items(3);
    e2e::Options o;
    o.argv = {PEDIDO_PROGRAM};
    o.cwd = dir_.path().string();
    o.shell_output = "$ ls\r\nITENS.dbf\r\n$ pedido";
    e2e::PtySession s(o);
    ASSERT_TRUE(s.wait_for_text(w.table ? kEntryMessage : "Quit")) << s.screen_text();
    ASSERT_TRUE(s.wait_ready());
    EXPECT_TRUE(s.application_cursor_keys()) << "keypad mode while the program runs";
    EXPECT_TRUE(s.application_keypad());
    if (w.status == 0) {
      ASSERT_EQ(rel::type(s, kEsc), Answer::kShown);
      s.send(kEsc);
    } else if (w.status == 1) {
      s.send(kEnter);
    } else {
      s.signal(SIGTERM);
    }
    EXPECT_EQ(s.wait_exit(), w.status);
    for (int r = 0; r < s.rows(); ++r) EXPECT_EQ(s.row_text(r), std::string(size_t(s.cols()), ' ')) << r;
    EXPECT_EQ(s.cursor_row(), 0);
    EXPECT_EQ(s.cursor_col(), 0);
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_FALSE(s.alt_screen());
    EXPECT_EQ(s.mouse_mode(), 0);
    EXPECT_FALSE(s.application_cursor_keys());
    EXPECT_FALSE(s.application_keypad());
    e2e::CellInfo pen = s.pen();
    EXPECT_FALSE(pen.bold || pen.reverse || pen.underline);
    EXPECT_EQ(pen.fg, e2e::kDefaultColor);
    EXPECT_EQ(pen.bg, e2e::kDefaultColor);
  }
}

}  // namespace
