// The ncursesw driver (ncurses_terminal.h): the screen buffer rendered as a
// diff, key bytes read and decoded, resize and the terminal given back.
#include "runtime/console/ncurses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <libintl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "runtime/console/code_page.h"
#include "runtime/console/cp437.h"
#include "runtime/console/key_decoder.h"
#include "runtime/console/key_reader.h"
#include "runtime/console/keys.h"
#include "runtime/console/signals.h"

// Last: curses declares function-like macros (erase, move, ...) unless told not
// to, and term.h defines a macro per capability name.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace rt {

namespace {

constexpr int kInFd = 0, kOutFd = 1;
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1000l";

// Colour numbers 0-7 (black blue green cyan red magenta brown white) as curses colours.
constexpr std::array<int, 8> kCursesBase = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// What restore_terminal_now() and a stop need, kept where a signal handler can
// reach it. The exit bytes begin with those a stop sends (the screen is
// cleared only at the end); the resume bytes take the terminal back after it.
struct Restore {
  volatile sig_atomic_t active = 0;
  termios modes{};
  char exit_bytes[512] = {};
  size_t exit_length = 0;
  size_t stop_length = 0;
  char resume_bytes[256] = {};
  size_t resume_length = 0;
};
Restore g_restore;

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;  // the terminal was the shell's meanwhile
int g_wake_fd = -1;                   // write end of the self-pipe that wakes poll() on SIGWINCH

extern "C" void wake_wait() {
  int saved = errno;
  if (g_wake_fd >= 0) {
    [[maybe_unused]] ssize_t n = ::write(g_wake_fd, "w", 1);
  }
  errno = saved;
}

extern "C" void on_winch(int) {
  g_resized = 1;
  wake_wait();
}

// Termination signals: put the terminal back, then die of the signal as before.
constexpr std::array<int, 4> kFatalSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

extern "C" void on_fatal(int sig) {
  NcursesTerminal::restore_terminal_now();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    data += w;
    n -= static_cast<size_t>(w);
  }
}

// A stop (Ctrl+Z in the shell, kill -TSTP): the shell gets its terminal as
// it was (no mouse reports, no keypad mode, its line modes); after fg the
// program takes it back and the next key wait draws the whole screen.
// Everything here is async-signal-safe.
extern "C" void on_stop(int sig) {
  const int saved = errno;
  const bool active = g_restore.active;
  termios program_modes{};
  const bool have_modes = active && tcgetattr(kInFd, &program_modes) == 0;
  if (active) {
    write_all(kOutFd, g_restore.exit_bytes, g_restore.stop_length);
    tcsetattr(kInFd, TCSADRAIN, &g_restore.modes);
  }
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(sig, &stop, &ours);
  sigset_t only, old;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::raise(sig);
  // The stop takes effect here; SIGCONT goes on from here. (An orphaned
  // process group is not stopped: it just goes on.)
  sigprocmask(SIG_UNBLOCK, &only, &old);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(sig, &ours, nullptr);
  if (active && g_restore.active) {
    if (have_modes) tcsetattr(kInFd, TCSADRAIN, &program_modes);
    write_all(kOutFd, g_restore.resume_bytes, g_restore.resume_length);
    g_resumed = 1;
    g_resized = 1;  // the window may have changed meanwhile, and the screen is to be drawn whole
    wake_wait();
  }
  errno = saved;
}

// A terminfo string without its padding marks ("$<5>"), or "" when absent.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (!s || s == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = s; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end) {
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

// TERM as it may be quoted in a message: printable, bounded.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, 64)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

// The descriptor a test harness named for the key-wait sign, or -1.
int key_wait_fd() {
  const char* value = std::getenv(kKeyWaitVariable);
  if (!value || !*value) return -1;
  char* end = nullptr;
  long fd = std::strtol(value, &end, 10);
  if (*end != '\0' || fd < 0 || fd > INT_MAX || ::fcntl(static_cast<int>(fd), F_GETFD) < 0) return -1;
  return static_cast<int>(fd);
}

// The tty's input and the self-pipe that wakes its wait on a signal.
class TtyInput final : public ByteSource {
 public:
  int wake_read = -1;
  int sign_fd = -1;  // where each wait for a key is announced; -1: nowhere

  Wait wait(int timeout_ms, bool for_key) override {
    pollfd fds[2] = {{kInFd, POLLIN, 0}, {wake_read, POLLIN, 0}};
    if (for_key && timeout_ms != 0 && sign_fd >= 0) {
      // Announced only when nothing typed is left to read, so the sign tells
      // the harness that the program has taken in all it was sent.
      int ready = ::poll(fds, 2, 0);
      if (ready > 0) return outcome(fds);
      announce_key_wait();
    }
    int ready = ::poll(fds, 2, timeout_ms);
    if (ready < 0) return errno == EINTR ? Wait::kWoken : Wait::kGone;
    return outcome(fds);
  }

  bool read(std::string& out) override {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(kInFd, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, static_cast<size_t>(n));
        bytes_read_ += static_cast<uint64_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;  // end of file, EIO: the terminal is gone
    }
  }

  void drain_wake() const {
    char buf[64];
    while (::read(wake_read, buf, sizeof buf) > 0) {
    }
  }

 private:
  Wait outcome(const pollfd (&fds)[2]) const {
    if (fds[1].revents & POLLIN) {
      drain_wake();
      return Wait::kWoken;
    }
    if (fds[0].revents & POLLIN) return Wait::kInput;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::kGone;
    return Wait::kTimeout;
  }

  void announce_key_wait() const {
    std::string sign = std::string(kKeyWaitSign) + std::to_string(bytes_read_) + std::string(kKeyWaitSignEnd);
    write_all(sign_fd, sign.data(), sign.size());
  }

  uint64_t bytes_read_ = 0;
};

}  // namespace

CursesColor curses_color(Attr attr, int colors) {
  int fg = attr_fg(attr), bg = attr_bg(attr);
  CursesColor out;
  if (colors >= 16) {
    out.fg = kCursesBase[fg & 7] + (fg & 8);
    out.bg = kCursesBase[bg & 7] + (bg & 8);
  } else if (colors >= 8) {
    out.fg = kCursesBase[fg & 7];
    out.bg = kCursesBase[bg & 7];
    out.bold = fg & 8;
  } else {
    constexpr int kBlue = 1;
    out.bold = fg & 8;
    out.underline = (bg & 7) == kBlue;
    out.reverse = (bg & 7) != 0 && !out.underline;
  }
  return out;
}

struct NcursesTerminal::Impl {
  SCREEN* scr = nullptr;
  int colors = 0;
  int pair_limit = 0;
  int wake_write = -1;
  struct sigaction old_winch {};
  struct sigaction old_stop {};
  bool stop_installed = false;
  std::array<struct sigaction, kFatalSignals.size()> old_fatal{};
  std::array<bool, kFatalSignals.size()> fatal_installed{};

  TtyInput input;
  KeyReader reader;
  KeyReader::Hooks hooks;
  bool mouse = false;     // the description lists mouse reports (kmous)
  std::string keypad_on;  // smkx: the mode the description's key strings assume
  std::string keypad_off, blank_screen;

  std::array<wchar_t, 256> glyphs{};
  std::array<wchar_t, 256> table_glyphs{};  // for the cells of a table's text
  std::array<wchar_t, 256> latin_glyphs{};  // for the program's own texts in code page 1252
  struct Rendition {
    bool ready = false;
    short pair = 0;
    attr_t attrs = A_NORMAL;
  };
  std::array<Rendition, 256> renditions{};
  std::array<short, 256> pairs{};  // by curses fg * 16 + bg; 0: not yet allocated
  int next_pair = 1;

  Screen shown{0, 0};
  bool have_shown = false;
  bool full_redraw = true;
  int cursor_visibility = -1;

  Impl(bool is_utf8, std::vector<TerminalKey> keys)
      : reader(input, steady_input_clock(), KeyDecoder(is_utf8, std::move(keys))) {
    // Clicks outside the console area have no console position.
    hooks.keep = [this](const InputEvent& e) {
      return !key::is_mouse(e.key) || (have_shown && shown.contains(e.row, e.col));
    };
    // A resize is drawn at once; a noted signal goes to the program before it reads on.
    hooks.woken = [this] {
      if (g_resized) handle_resize();
      return pending_signal() != 0;
    };
  }

  const Rendition& rendition(Attr attr);
  short pair_for(int fg, int bg);
  void put_cell(int row, int col, Cell cell);
  void draw(const Screen& screen);
  void handle_resize();
  void install_handlers();
  void remove_handlers();
  void start_colors();
  void make_glyphs(bool utf8);
};

short NcursesTerminal::Impl::pair_for(int fg, int bg) {
  short& slot = pairs[static_cast<size_t>(fg * 16 + bg)];
  if (slot == 0 && next_pair < pair_limit) {
    // Pairs are made on first use, so terminals with few of them still get the colours the program uses.
    if (init_pair(static_cast<short>(next_pair), static_cast<short>(fg), static_cast<short>(bg)) == OK)
      slot = static_cast<short>(next_pair++);
  }
  return slot;  // 0 (the terminal's own colours) once the pairs run out
}

const NcursesTerminal::Impl::Rendition& NcursesTerminal::Impl::rendition(Attr attr) {
  Rendition& r = renditions[attr];
  if (!r.ready) {
    CursesColor c = curses_color(attr, colors);
    r.attrs = (c.bold ? A_BOLD : A_NORMAL) | (c.reverse ? A_REVERSE : A_NORMAL) |
              (c.underline ? A_UNDERLINE : A_NORMAL);
    r.pair = c.fg >= 0 ? pair_for(c.fg, c.bg) : 0;
    r.ready = true;
  }
  return r;
}

void NcursesTerminal::Impl::put_cell(int row, int col, Cell cell) {
  const Rendition& r = rendition(cell.attr);
  const std::array<wchar_t, 256>& set = cell.glyphs == Glyphs::kTable   ? table_glyphs
                                        : cell.glyphs == Glyphs::kLatin ? latin_glyphs
                                                                        : glyphs;
  wchar_t text[2] = {set[cell.ch], L'\0'};
  cchar_t cc;
  setcchar(&cc, text, r.attrs, r.pair, nullptr);
  mvwadd_wchnstr(stdscr, row, col, &cc, 1);  // no wrap, no cursor advance: safe in the last cell
}

void NcursesTerminal::Impl::draw(const Screen& screen) {
  int height = std::min(screen.rows(), getmaxy(stdscr));
  int width = std::min(screen.cols(), getmaxx(stdscr));
  bool full = full_redraw || !have_shown || shown.rows() != screen.rows() || shown.cols() != screen.cols();
  if (full) werase(stdscr);  // also clears what lies outside the console area
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      if (full || !(screen.at(r, c) == shown.at(r, c))) put_cell(r, c, screen.at(r, c));

  const Cursor& cur = screen.cursor;
  int visibility = 0;
  if (cur.shape != kCursorNone && cur.row >= 0 && cur.row < height && cur.col >= 0 && cur.col <= width &&
      width > 0) {
    visibility = cur.shape == kCursorNormal ? 1 : 2;
    wmove(stdscr, cur.row, std::min(cur.col, width - 1));  // just past the last column: on it
  }
  leaveok(stdscr, visibility == 0 ? TRUE : FALSE);
  if (visibility != cursor_visibility) {
    curs_set(visibility);
    cursor_visibility = visibility;
  }
  wnoutrefresh(stdscr);
  doupdate();
  shown = screen;
  have_shown = true;
  full_redraw = false;
}

void NcursesTerminal::Impl::handle_resize() {
  g_resized = 0;
  input.drain_wake();
  if (g_resumed) {
    // The stop showed the cursor behind curses' back: curses learns it, the
    // next draw sets the one the screen wants.
    g_resumed = 0;
    curs_set(1);
    cursor_visibility = -1;
  }
  winsize ws{};
  if (::ioctl(kOutFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clearok(curscr, TRUE);
  full_redraw = true;
  if (have_shown && g_restore.active) {
    Screen last = shown;
    draw(last);
  }
}

// Ours go in before newterm, so that ncurses keeps out of these signals (its
// own would end the process without switching the mouse off).
void NcursesTerminal::Impl::install_handlers() {
  g_wake_fd = wake_write;
  g_resized = 0;
  g_resumed = 0;
  set_signal_wake(wake_wait);
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, &old_winch);
  // Ours, not curses' own stop handler, which knows nothing of the mouse reports.
  struct sigaction previous_stop {};
  sigaction(SIGTSTP, nullptr, &previous_stop);
  if (previous_stop.sa_handler == SIG_DFL && !(previous_stop.sa_flags & SA_SIGINFO)) {
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &old_stop);
    stop_installed = true;
  }
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction old {};
    sigaction(kFatalSignals[i], nullptr, &old);
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO))
      continue;  // the program's own handler stays
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal;
    sigemptyset(&fatal.sa_mask);
    sigaction(kFatalSignals[i], &fatal, &old_fatal[i]);
    fatal_installed[i] = true;
  }
}

void NcursesTerminal::Impl::remove_handlers() {
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    if (fatal_installed[i]) sigaction(kFatalSignals[i], &old_fatal[i], nullptr);
  if (stop_installed) sigaction(SIGTSTP, &old_stop, nullptr);
  sigaction(SIGWINCH, &old_winch, nullptr);
  g_wake_fd = -1;
  set_signal_wake(nullptr);
}

void NcursesTerminal::Impl::start_colors() {
  if (!has_colors() || start_color() != OK) return;
  // Pair 0 as the terminal's own colours: ncurses ends every update by going
  // back to pair 0, and that costs the fewest bytes when pair 0 is the default.
  use_default_colors();
  colors = COLORS;
  pair_limit = std::min(COLOR_PAIRS, 32767);
}

void NcursesTerminal::Impl::make_glyphs(bool utf8) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<uint8_t>(b);
    wchar_t wc = static_cast<wchar_t>(cp437_to_unicode(byte));
    // A glyph the C library would not give exactly one column would shift the row.
    if (!utf8 || wcwidth(wc) != 1) wc = static_cast<wchar_t>(cp437_to_ascii(byte));
    glyphs[static_cast<size_t>(b)] = wc;
    // A table in another code page shows its own letters in the cells of its text.
    if (text_code_page() != CodePage::k437) {
      char32_t text = code_page_to_unicode(text_code_page(), byte);
      wc = static_cast<wchar_t>(text);
      if (!utf8 || wcwidth(wc) != 1) wc = static_cast<wchar_t>(ascii_stand_in(text));
    }
    table_glyphs[static_cast<size_t>(b)] = wc;
    char32_t latin = code_page_to_unicode(CodePage::k1252, byte);
    wc = static_cast<wchar_t>(latin);
    if (!utf8 || wcwidth(wc) != 1) wc = static_cast<wchar_t>(ascii_stand_in(latin));
    latin_glyphs[static_cast<size_t>(b)] = wc;
  }
}

NcursesTerminal::NcursesTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NcursesTerminal::~NcursesTerminal() {
  Impl& m = *impl_;
  if (g_restore.active) {
    std::string modes_off = (m.mouse ? std::string(kMouseOff) : std::string()) + m.keypad_off;
    write_all(kOutFd, modes_off.data(), modes_off.size());
    g_restore.active = 0;
    endwin();
    delscreen(m.scr);
    // The run leaves a blank terminal, the shell's prompt at the top.
    write_all(kOutFd, m.blank_screen.data(), m.blank_screen.size());
  }
  m.remove_handlers();
  ::close(m.input.wake_read);
  ::close(m.wake_write);
}

int NcursesTerminal::rows() const { return getmaxy(stdscr); }
int NcursesTerminal::cols() const { return getmaxx(stdscr); }

void NcursesTerminal::present(const Screen& screen) {
  if (!g_restore.active) return;
  if (g_resized) impl_->handle_resize();
  impl_->draw(screen);
}

bool NcursesTerminal::read_events(int timeout_ms, std::vector<InputEvent>& out) {
  Impl& m = *impl_;
  if (g_resized) m.handle_resize();
  return m.reader.read_events(timeout_ms, out, m.hooks);
}

void NcursesTerminal::discard_input() { impl_->reader.discard(); }

void NcursesTerminal::restore_terminal_now() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  write_all(kOutFd, g_restore.exit_bytes, g_restore.exit_length);
  tcsetattr(kInFd, TCSANOW, &g_restore.modes);
}

namespace {

// `format` (one %s) with `name` put in. The messages before the screen is
// taken are in the program's language, from the text domain it chose
// (textdomain); the runtime has no catalog of its own.
std::string format_message(const char* format, const std::string& name) {
  std::string text = format;
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// The terminal type, once standard input and output are a terminal; nullptr
// with `error` set otherwise.
const char* terminal_type(std::string& error) {
  if (!::isatty(kInFd)) {
    error = gettext("standard input is not a terminal");
    return nullptr;
  }
  if (!::isatty(kOutFd)) {
    error = gettext("standard output is not a terminal");
    return nullptr;
  }
  const char* term = std::getenv("TERM");
  if (!term || !*term) {
    error = gettext("TERM is not set");
    return nullptr;
  }
  return term;
}

// What the driver takes from the terminal description.
struct Description {
  bool mouse = false;
  std::vector<TerminalKey> keys;
  std::string keypad_on, keypad_off, blank_screen;
  std::string stop_bytes;    // what gives the shell this terminal back for a stop
  std::string exit_bytes;    // and at the end: the stop's, then a blank screen
  std::string resume_bytes;  // what takes it back after a stop
};

// Reads the description of `term`, or sets `error` when there is none or it
// cannot position the cursor. Probed apart from newterm, which on an unknown
// type would not say why (and initscr would end the process).
bool read_description(const char* term, Description& d, std::string& error) {
  int status = 0;
  if (setupterm(term, kOutFd, &status) != OK || status != 1) {
    error = format_message(gettext("unknown terminal type '%s'"), printable(term));
    return false;
  }
  bool addressable = !capability("cup").empty();
  d.mouse = !capability("kmous").empty();
  d.keys = terminal_keys(capability);
  d.keypad_on = capability("smkx");
  d.keypad_off = capability("rmkx");
  d.blank_screen = capability("clear");
  d.stop_bytes = (d.mouse ? std::string(kMouseOff) : std::string()) + d.keypad_off + capability("sgr0") +
                 capability("cnorm") + capability("rmcup");
  d.exit_bytes = d.stop_bytes + d.blank_screen;
  d.resume_bytes = capability("smcup") + (d.mouse ? std::string(kMouseOn) : std::string()) + d.keypad_on;
  del_curterm(cur_term);
  if (!addressable) {
    error = format_message(gettext("terminal type '%s' cannot position the cursor"), printable(term));
    return false;
  }
  return true;
}

// What restore_terminal_now() and a stop need, ready before any handler may need it.
void keep_restore_state(const Description& d, const termios& shell_modes) {
  size_t n = std::min(d.exit_bytes.size(), sizeof g_restore.exit_bytes);
  std::memcpy(g_restore.exit_bytes, d.exit_bytes.data(), n);
  g_restore.exit_length = n;
  g_restore.stop_length = std::min(d.stop_bytes.size(), n);
  n = std::min(d.resume_bytes.size(), sizeof g_restore.resume_bytes);
  std::memcpy(g_restore.resume_bytes, d.resume_bytes.data(), n);
  g_restore.resume_length = n;
  g_restore.modes = shell_modes;
}

// Every key as a byte: no flow control (Ctrl+S, Ctrl+Q), no signals, CR as it comes.
void take_raw_modes() {
  raw();
  noecho();
  nonl();
  termios modes{};
  tcgetattr(kInFd, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(kInFd, TCSANOW, &modes);
  def_prog_mode();
}

}  // namespace

std::unique_ptr<Terminal> open_ncurses_terminal(std::string& error) {
  const char* term = terminal_type(error);
  if (!term) return nullptr;
  Description d;
  if (!read_description(term, d, error)) return nullptr;
  termios shell_modes{};
  if (tcgetattr(kInFd, &shell_modes) != 0) {
    error = gettext("cannot read the terminal settings");
    return nullptr;
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = gettext("cannot start the terminal driver");
    return nullptr;
  }

  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  auto impl = std::make_unique<NcursesTerminal::Impl>(utf8, std::move(d.keys));
  NcursesTerminal::Impl& m = *impl;
  m.mouse = d.mouse;
  m.keypad_on = std::move(d.keypad_on);
  m.keypad_off = std::move(d.keypad_off);
  m.blank_screen = std::move(d.blank_screen);
  m.input.wake_read = wake[0];
  m.input.sign_fd = key_wait_fd();
  m.wake_write = wake[1];
  keep_restore_state(d, shell_modes);
  m.install_handlers();

  use_tioctl(TRUE);  // the window's real size wins over stale LINES and COLUMNS
  m.scr = newterm(term, stdout, stdin);
  if (!m.scr) {
    m.remove_handlers();
    ::close(wake[0]);
    ::close(wake[1]);
    tcsetattr(kInFd, TCSANOW, &shell_modes);
    error = "cannot start the terminal '" + printable(term) + "'";
    return nullptr;
  }
  set_term(m.scr);
  take_raw_modes();
  m.start_colors();
  m.make_glyphs(utf8);

  g_restore.active = 1;
  // The key strings of the description are those of its keypad mode; a terminal
  // that ignores the mode sends the other cursor-key form, which decodes too.
  std::string modes_on = (m.mouse ? std::string(kMouseOn) : std::string()) + m.keypad_on;
  write_all(kOutFd, modes_on.data(), modes_on.size());
  return std::unique_ptr<Terminal>(new NcursesTerminal(std::move(impl)));
}

}  // namespace rt
