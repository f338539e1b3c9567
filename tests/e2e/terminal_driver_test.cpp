// The ncurses driver on a real terminal: a demo program in a pseudo-terminal,
// its output interpreted by libvterm. Glyphs, colours, the cursor, key
// decoding, resizing, hostile bytes, start-up failures and the terminal put
// back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/pty_session.h"

namespace {

using e2e::Options;
using e2e::PtySession;

// Palette indices of the ANSI colours.
constexpr int kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kWhite = 7, kBright = 8;

Options demo(std::map<std::string, std::optional<std::string>> env = {}) {
  Options o;
  o.argv = {CONSOLE_DEMO};
  o.env = std::move(env);
  o.shell_output = "$ ls\r\nconsole_demo\r\n$ console_demo";  // what the run must not bring back
  return o;
}

// The echo row after the n-th key.
std::string echo(int n, const std::string& code) {
  std::string text = "key #" + std::to_string(n) + ": " + code;
  text.resize(40, ' ');
  return text;
}

// Types `bytes` and waits for the demo to echo key number `n`: the whole echo
// row, since the part of it that changed may reach the emulator in pieces.
void press(PtySession& s, const std::string& bytes, int n, const std::string& code) {
  s.send(bytes);
  std::string want = echo(n, code);
  EXPECT_TRUE(s.wait_until([&] { return s.row_text(9).substr(0, 40) == want; })) << "after key " << n << ":\n"
                                                                                 << s.screen_text();
}

// Waits for the demo's first screen to be complete: the bottom row is drawn last.
bool wait_for_first_screen(PtySession& s) {
  return s.wait_until([&] { return s.find_text("last ") == std::pair{24, 70}; });
}

// Whether `out` holds a C1 control or a byte outside well-formed UTF-8.
bool has_stray_byte(const std::string& out) {
  for (size_t i = 0; i < out.size();) {
    auto b = static_cast<unsigned char>(out[i]);
    size_t n = b < 0x80                  ? 1
               : (b >= 0xC2 && b < 0xE0) ? 2
               : (b >= 0xE0 && b < 0xF0) ? 3
               : (b >= 0xF0 && b < 0xF5) ? 4
                                         : 0;
    if (n == 0 || i + n > out.size()) return true;
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      auto c = static_cast<unsigned char>(out[i + k]);
      if ((c & 0xC0) != 0x80) return true;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp >= 0x80 && cp < 0xA0) return true;
    i += n;
  }
  return false;
}

bool raw_mode(const termios& t) { return !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_iflag & IXON); }
bool cooked_mode(const termios& t) {
  return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
}

// The terminal as the demo leaves it: main screen, blank, cursor shown at the
// top left, no mouse reports, keypad mode off, line modes back.
void expect_restored(PtySession& s, size_t from) {
  EXPECT_FALSE(s.alt_screen());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.mouse_mode(), 0);
  EXPECT_FALSE(s.application_cursor_keys());
  EXPECT_FALSE(s.application_keypad());
  EXPECT_EQ(s.screen_text().find_first_not_of(" \n"), std::string::npos) << s.screen_text();
  EXPECT_EQ(s.cursor_row(), 0);
  EXPECT_EQ(s.cursor_col(), 0);
  std::string tail = s.raw_output().substr(from);
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos);  // rmcup
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);    // cnorm
  EXPECT_NE(tail.find("\x1b[?1000l"), std::string::npos);  // mouse reports off
  EXPECT_TRUE(cooked_mode(s.tty_modes()));
}

TEST(TerminalDriver, DrawsDecodesAndRestores) {
  PtySession s(demo());
  ASSERT_TRUE(wait_for_first_screen(s)) << s.screen_text();

  // Frame glyphs in bright white on red.
  EXPECT_EQ(s.glyph(1, 2), U'╔');
  EXPECT_EQ(s.glyph(1, 3), U'═');
  EXPECT_EQ(s.glyph(1, 30), U'╗');
  EXPECT_EQ(s.glyph(3, 2), U'║');
  EXPECT_EQ(s.glyph(5, 2), U'╚');
  EXPECT_EQ(s.glyph(5, 30), U'╝');
  for (auto [r, c] : {std::pair{1, 2}, {3, 4}, {5, 30}}) {
    EXPECT_EQ(s.cell(r, c).fg, kWhite + kBright) << r << "," << c;
    EXPECT_EQ(s.cell(r, c).bg, kRed) << r << "," << c;
  }
  struct Colour {
    int col, fg, bg;
  };
  for (Colour c : {Colour{2, kBlue, kBlack},
                   {8, kRed, kBlack},
                   {13, kYellow, kBlack},
                   {20, kYellow + kBright, kBlue},
                   {36, kBlack, kWhite}}) {
    EXPECT_EQ(s.cell(7, c.col).fg, c.fg) << "col " << c.col;
    EXPECT_EQ(s.cell(7, c.col).bg, c.bg) << "col " << c.col;
  }
  EXPECT_EQ(s.row_text(24).substr(70 - 0), "last ████░");
  EXPECT_EQ(s.cell(24, 79).glyph, U'░');  // the last cell, drawn without scrolling
  EXPECT_EQ(s.cell(24, 79).bg, kBlue);
  EXPECT_EQ(s.cell(22, 0).fg, kGreen);
  EXPECT_EQ(s.cell(22, 0).bg, kWhite + kBright);
  EXPECT_EQ(s.find_text("console demo"), (std::pair{0, 0}));

  EXPECT_FALSE(s.cursor_visible());
  EXPECT_TRUE(s.alt_screen());
  EXPECT_NE(s.mouse_mode(), 0);
  EXPECT_TRUE(raw_mode(s.tty_modes()));

  // The first key brings the hostile text: shown as glyphs, never sent as controls.
  size_t mark = s.raw_output().size();
  press(s, "\x1b[5;5~", 1, "31");
  EXPECT_TRUE(s.wait_for_text("  X←[2J•¢Y"));  // the row below the echo may still be on its way
  EXPECT_EQ(s.row_text(10).substr(0, 2 + 13), "  X←[2J•¢Y");
  std::string since = s.raw_output().substr(mark);
  EXPECT_EQ(since.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(s.raw_output().find('\x07'), std::string::npos);
  EXPECT_FALSE(has_stray_byte(s.raw_output()));
  EXPECT_EQ(s.bells(), 0);
  // Only what changed is sent: far less than a full screen.
  EXPECT_LT(since.size(), 400u);

  struct Key {
    std::string bytes, code;
  };
  const Key keys[] = {
      {"\x1b", "27"},
      {"\x1b[A", "5"},
      {"\x1bOB", "24"},
      {"\x1bOP", "28"},
      {"\x1b[1;5D", "26"},
      {"\x1b[Z", "271"},
      {"\x17", "23"},
      {"\x13", "19"},
      {"\x11", "17"},
      {"\x7f", "8"},
      {"\r", "13"},
      {"\xc3\xa9", "130"},
      {"\x1b[15~\x1b[2~", "22"},  // an unknown key vanishes whole
      {"\x1b[<0;10;5M", "1002 at 4,9"},
      {"\x1b[M"
       "\x20\x2a\x25",
       "1002 at 4,9"},
  };
  int n = 1;
  for (const Key& k : keys) press(s, k.bytes, ++n, k.code);

  press(s, "c", ++n, "99");
  // The cursor goes to its place after the echo is drawn.
  EXPECT_TRUE(s.wait_until([&] { return s.cursor_row() == 12 && s.cursor_col() == 5; }));
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_row(), 12);
  EXPECT_EQ(s.cursor_col(), 5);

  press(s, "h", ++n, "104");
  EXPECT_FALSE(s.cursor_visible());

  size_t before_exit = s.raw_output().size();
  s.send("q");
  EXPECT_EQ(s.wait_exit(), std::optional<int>(0));
  expect_restored(s, before_exit);
  EXPECT_EQ(s.stderr_text(), "");
}

TEST(TerminalDriver, ResizeRedrawsTheWholeBuffer) {
  PtySession s(demo());
  ASSERT_TRUE(wait_for_first_screen(s)) << s.screen_text();

  // A smaller window cuts the console off; the emulator forgets what was cut.
  s.resize(20, 60);
  press(s, "x", 1, "120");
  EXPECT_EQ(s.glyph(1, 2), U'╔');

  // Back to full size and beyond: without any key, the console is drawn again
  // at the top left, the rest blank.
  s.resize(30, 100);
  ASSERT_TRUE(s.wait_for_text("last ████░")) << s.screen_text();  // the last cell of the redraw
  EXPECT_EQ(s.find_text("bottom row 22"), (std::pair{22, 0}));
  EXPECT_EQ(s.find_text("last ████░"), (std::pair{24, 70}));
  EXPECT_EQ(s.cell(24, 79).bg, kBlue);
  for (auto [r, c] : {std::pair{27, 90}, {24, 80}, {25, 0}, {3, 85}}) {
    EXPECT_EQ(s.glyph(r, c), U' ') << r << "," << c;
    EXPECT_NE(s.cell(r, c).bg, kBlue) << r << "," << c;
  }

  // A click outside the console area is no event; one inside is.
  press(s, "\x1b[<0;90;27Mx", 2, "120");
  press(s, "\x1b[<0;10;5M", 3, "1002 at 4,9");

  s.send("q");
  EXPECT_EQ(s.wait_exit(), std::optional<int>(0));
}

TEST(TerminalDriver, RenditionsByTerminalAndLocale) {
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    char32_t corner, line, side, block;
    e2e::CellInfo frame;  // the cell at (3, 4), 'P' in "W+/R"
  };
  const Case cases[] = {
      // stale size variables in the environment do not override the window's size
      {{{"LINES", "10"}, {"COLUMNS", "20"}},
       U'╔',
       U'═',
       U'║',
       U'█',
       {U'P', kWhite + kBright, kRed, false, false}},
      // 8 colours: bright foreground as bold, base colour
      {{{"TERM", "xterm"}}, U'╔', U'═', U'║', U'█', {U'P', kWhite, kRed, true, false}},
      // no UTF-8: readable ASCII stand-ins
      {{{"LANG", "C"}, {"LC_ALL", "C"}},
       U'+',
       U'=',
       U'|',
       U'#',
       {U'P', kWhite + kBright, kRed, false, false}},
      // no colours: reverse video for a coloured background
      {{{"TERM", "vt100"}},
       U'╔',
       U'═',
       U'║',
       U'█',
       {U'P', e2e::kDefaultColor, e2e::kDefaultColor, true, true}},
  };
  for (const Case& c : cases) {
    PtySession s(demo(c.env));
    ASSERT_TRUE(wait_for_first_screen(s)) << s.screen_text();
    EXPECT_EQ(s.glyph(1, 2), c.corner);
    EXPECT_EQ(s.glyph(1, 10), c.line);
    EXPECT_EQ(s.glyph(3, 30), c.side);
    EXPECT_EQ(s.glyph(24, 75), c.block);
    e2e::CellInfo got = s.cell(3, 4);
    EXPECT_EQ(got.glyph, c.frame.glyph);
    EXPECT_EQ(got.fg, c.frame.fg);
    EXPECT_EQ(got.bg, c.frame.bg);
    EXPECT_EQ(got.bold, c.frame.bold);
    EXPECT_EQ(got.reverse, c.frame.reverse);
    s.send("q");
    EXPECT_EQ(s.wait_exit(), std::optional<int>(0));
  }
}

// Without a usable terminal the program says why on one line, under the name its
// main gives it, and leaves the terminal alone.
TEST(TerminalDriver, StartWithoutUsableTerminal) {
  struct Case {
    bool stdin_null, stdout_null;
    std::map<std::string, std::optional<std::string>> env;
    std::string message;
  };
  const Case cases[] = {
      {true, false, {}, "console_demo: standard input is not a terminal"},
      {false, true, {}, "console_demo: standard output is not a terminal"},
      {false, false, {{"TERM", std::nullopt}}, "console_demo: TERM is not set"},
      {false, false, {{"TERM", ""}}, "console_demo: TERM is not set"},
      {false, false, {{"TERM", "xyz"}}, "console_demo: unknown terminal type 'xyz'"},
      {false, false, {{"TERM", "\x1b[2Jx"}}, "console_demo: unknown terminal type '?[2Jx'"},
  };
  for (const Case& c : cases) {
    Options o = demo(c.env);
    o.stdin_null = c.stdin_null;
    o.stdout_null = c.stdout_null;
    PtySession s(o);
    EXPECT_EQ(s.wait_exit(), std::optional<int>(2)) << c.message;
    EXPECT_EQ(s.stderr_text(), c.message + "\n");
    EXPECT_EQ(s.raw_output(), "") << c.message;
    EXPECT_TRUE(cooked_mode(s.tty_modes())) << c.message;
  }
}

TEST(TerminalDriver, SignalEndRestoresTheTerminal) {
  PtySession s(demo());
  ASSERT_TRUE(wait_for_first_screen(s)) << s.screen_text();
  size_t mark = s.raw_output().size();
  s.signal(SIGTERM);
  EXPECT_EQ(s.wait_exit(), std::optional<int>(128 + SIGTERM)) << s.stderr_text();
  expect_restored(s, mark);
}

// A process's state letter and its parent, from /proc (state 'T': stopped).
std::pair<char, pid_t> process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line((std::istreambuf_iterator<char>(in)), {});
  size_t end = line.rfind(')');  // the name may hold blanks and parentheses
  if (end == std::string::npos) return {'?', 0};
  std::istringstream rest(line.substr(end + 1));
  char state = '?';
  pid_t parent = 0;
  rest >> state >> parent;
  return {state, parent};
}

// The first process found whose parent is `parent`, or 0.
pid_t child_of(pid_t parent) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    if (process_state(pid).second == parent) return pid;
  }
  return 0;
}

// Stopped (kill -TSTP; a shell's Ctrl+Z where the terminal sends it), the
// program gives the shell its terminal as it was: no mouse reports, no keypad
// mode, the main screen, the line modes. After fg it takes the terminal back
// and draws the whole screen. A shell with job control runs it, so that its
// process group is not orphaned and the stop really stops it; the line read
// between is the user's time in the shell. (bash hands the terminal to its
// jobs only when its standard error is the terminal.)
TEST(TerminalDriver, AStopGivesTheShellItsTerminalAndFgTakesItBack) {
  Options o = demo();
  o.argv = {"/bin/sh", "-c", "exec /bin/bash -c 'set -m; \"$0\"; read -r line; fg' \"$0\" 2>/dev/tty",
            CONSOLE_DEMO};
  PtySession s(o);
  ASSERT_TRUE(wait_for_first_screen(s)) << s.screen_text();
  ASSERT_NE(s.mouse_mode(), 0);
  const pid_t program = child_of(s.pid());
  ASSERT_GT(program, 0);
  size_t mark = s.raw_output().size();
  ASSERT_EQ(kill(program, SIGTSTP), 0);
  EXPECT_TRUE(s.wait_until([&] { return process_state(program).first == 'T'; }));
  // What the program wrote before it stopped may still be on its way.
  EXPECT_TRUE(s.wait_until([&] { return s.mouse_mode() == 0 && !s.alt_screen() && s.cursor_visible(); }));
  EXPECT_EQ(s.mouse_mode(), 0);
  EXPECT_FALSE(s.application_cursor_keys());
  EXPECT_FALSE(s.application_keypad());
  EXPECT_FALSE(s.alt_screen());
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_TRUE(cooked_mode(s.tty_modes()));
  EXPECT_NE(s.raw_output().find("\x1b[?1000l", mark), std::string::npos);

  s.send("\n");  // the shell's read, then fg
  EXPECT_TRUE(s.wait_until([&] {
    return s.alt_screen() && s.find_text("last ") == std::pair{24, 70};
  })) << s.screen_text();
  // The shell read the line typed meanwhile, so the program's key-wait sign
  // cannot count it: the test waits for the modes it looks at.
  EXPECT_TRUE(s.wait_until([&] { return s.mouse_mode() != 0 && !s.cursor_visible(); }));
  EXPECT_NE(s.mouse_mode(), 0);
  EXPECT_TRUE(s.application_cursor_keys());
  EXPECT_TRUE(raw_mode(s.tty_modes()));
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(s.find_text("console demo"), (std::pair{0, 0}));
  press(s, "\x1b[A", 1, "5");  // the keys decode as before

  size_t before_exit = s.raw_output().size();
  s.send("q");
  EXPECT_EQ(s.wait_exit(), std::optional<int>(0));
  expect_restored(s, before_exit);
}

// A vanished terminal ends the program (hang-up signal, or lost input when
// that is ignored) instead of leaving it spinning on a dead input.
TEST(TerminalDriver, HangUpEndsTheProgram) {
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    int status;
  };
  const Case cases[] = {{{}, 128 + SIGHUP}, {{{"DEMO_IGNORE_HUP", "1"}}, 3}};
  for (const Case& c : cases) {
    PtySession s(demo(c.env));
    ASSERT_TRUE(wait_for_first_screen(s)) << s.screen_text();
    s.hang_up();
    EXPECT_EQ(s.wait_exit(10000), std::optional<int>(c.status));
  }
}

}  // namespace
