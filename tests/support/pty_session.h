// A program run in its own pseudo-terminal, its output interpreted by a real
// terminal emulator (libvterm), for the end-to-end and reliability tests, the
// pty benchmark and the screenshot tool. The test types bytes, waits for the
// program to wait for its next key (its terminal driver says so in its output,
// see kKeyWaitVariable) or for the screen, and reads cells (glyph, colours),
// the cursor, the raw output, the exit status and the standard error output.
// Every wait has a time limit, so a test can fail but never hang. Not
// thread-safe; one object per run.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

struct Options {
  std::vector<std::string> argv;  // argv[0]: the program's path
  std::string cwd;                // working directory; empty: the test's own
  // Changes to the environment the program gets: a value sets, nullopt unsets.
  // Applied over the test's environment with TERM=xterm-256color,
  // LANG=LC_ALL=C.UTF-8, LANGUAGE, LINES and COLUMNS unset, and the key-wait
  // sign asked on the terminal (PEDIDO_KEY_WAIT_FD=1).
  std::map<std::string, std::optional<std::string>> env;
  int rows = 25, cols = 80;
  bool stdin_null = false;   // standard input from /dev/null instead of the terminal
  bool stdout_null = false;  // standard output to /dev/null instead of the terminal
  // What the terminal shows before the program starts, as a shell's earlier
  // output would (given to the emulator only; "\r\n" ends a line).
  std::string shell_output;
  // The CPUs the program may run on (as taskset would bind it); empty: any.
  std::vector<int> cpus;
};

// Colour of a cell as the emulator holds it: a palette index 0-255 (0-7 the
// ANSI colours black red green yellow blue magenta cyan white, 8-15 their
// bright forms), or one of these. Tests compare palette indices.
constexpr int kDefaultColor = -1;  // the terminal's default colour (SGR 39/49)
constexpr int kRgbColor = -2;      // a direct RGB colour

struct CellInfo {
  char32_t glyph = U' ';  // U' ' for an empty cell
  int fg = kDefaultColor, bg = kDefaultColor;
  bool bold = false, reverse = false, underline = false;
};

class PtySession {
 public:
  // Starts the program. Throws std::runtime_error when it cannot be started.
  explicit PtySession(const Options& options);
  // Kills the program if it still runs and frees everything.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types `bytes` on the program's terminal. Send only once the program is
  // ready (wait for its first screen): before it takes the terminal, the line
  // discipline would echo and buffer them.
  void send(std::string_view bytes);

  // Takes in output for at most `timeout_ms`; true when any arrived.
  bool pump(int timeout_ms);

  // The waits below return as soon as what they wait for happens; their
  // default limit only decides how long a test takes to fail. It is generous
  // because a loaded machine (CI runs the suites side by side) can keep a
  // healthy program from the CPU for seconds.
  static constexpr int kPatience = 30000;
  // True once the program waits for its next key having read all that was
  // typed, and (after resize() or signal()) having woken up since; false when
  // it ended, or after `timeout_ms`. Only a program on the runtime's terminal
  // driver says when it waits; the screen of any other is waited for instead.
  bool wait_ready(int timeout_ms = kPatience);
  // How many times the program said it waits for a key.
  size_t key_waits() const { return key_waits_; }
  // True once `ready()` holds on what came so far; false after `timeout_ms`.
  // The program's output may reach the emulator in pieces, cut anywhere: a test
  // waits for the very state it then looks at, not for a part of the same update.
  bool wait_until(const std::function<bool()>& ready, int timeout_ms = kPatience);
  // True once the screen shows `utf8` within one row; false after `timeout_ms`.
  bool wait_for_text(std::string_view utf8, int timeout_ms = kPatience);
  // True once the raw output since byte `from` contains `bytes`; false after `timeout_ms`.
  bool wait_for_output(std::string_view bytes, size_t from = 0, int timeout_ms = kPatience);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // REQUIRES for the cell readers: 0 <= row < rows(), 0 <= col < cols().
  CellInfo cell(int row, int col) const;
  char32_t glyph(int row, int col) const { return cell(row, col).glyph; }
  // One row as UTF-8, every column (empty cells as blanks).
  std::string row_text(int row) const;
  // All rows, each followed by '\n'.
  std::string screen_text() const;
  // Row and column where `utf8` first appears within a row, or nullopt.
  std::optional<std::pair<int, int>> find_text(std::string_view utf8) const;

  bool cursor_visible() const { return cursor_visible_; }
  int cursor_row() const;
  int cursor_col() const;
  bool alt_screen() const { return alt_screen_; }
  // The attributes text written now would get (what the program left set).
  CellInfo pen() const;
  // Whether the emulator is in the modes a program switches on for its keys:
  // application cursor keys (DECCKM) and the application keypad (DECKPAM).
  bool application_cursor_keys();
  bool application_keypad();
  int mouse_mode() const { return mouse_mode_; }  // 0: the program asks for no mouse reports
  int bells() const { return bells_; }            // BEL characters the emulator acted on

  // Everything the program wrote to its terminal so far, without the key-wait signs.
  const std::string& raw_output() const { return raw_; }
  // The terminal's current line settings (as the program left them).
  termios tty_modes() const;

  // Changes the window size: the emulator's, and the terminal's (the program gets SIGWINCH).
  void resize(int rows, int cols);
  // Sends `sig` to the program.
  void signal(int sig);
  // Closes the terminal as a vanished window would (the program gets SIGHUP,
  // then end of input). The screen readers keep the last state.
  void hang_up();
  // Waits for the program to end, taking in its output meanwhile. Returns its
  // exit code (128 + the signal number when a signal ended it), or nullopt
  // when it still runs after `timeout_ms`.
  std::optional<int> wait_exit(int timeout_ms = kPatience);
  bool running() const { return pid_ > 0 && !status_; }
  pid_t pid() const { return pid_; }
  // When the last output byte (the key-wait signs aside) was taken in (the
  // start, before any came).
  std::chrono::steady_clock::time_point last_output_at() const { return last_output_at_; }
  // What the program wrote to its standard error output so far.
  const std::string& stderr_text() const { return stderr_; }

 private:
  void read_master();
  // Passes output on to the emulator, taking out the key-wait signs.
  void take_output(std::string_view bytes);
  void show(std::string_view bytes);
  void read_stderr();
  void reap(bool block);
  // What the emulator's keyboard sends for `key` (not sent to the program).
  std::string key_bytes(int key);

  pid_t pid_ = -1;
  int master_ = -1, err_ = -1;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int rows_, cols_;
  std::string raw_, stderr_;
  std::string* capture_ = nullptr;  // while set, the emulator's answers go here
  std::string held_;                // output that may be the start of a key-wait sign
  uint64_t typed_ = 0;              // bytes written to the program's terminal
  size_t key_waits_ = 0;
  bool ready_ = false;  // the last sign came after everything typed was read, and since the last poke
  std::optional<int> status_;
  std::chrono::steady_clock::time_point last_output_at_ = std::chrono::steady_clock::now();
  bool cursor_visible_ = true, alt_screen_ = false;
  int mouse_mode_ = 0, bells_ = 0;

  friend struct VTermHooks;
};

}  // namespace e2e
