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
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "runtime/console/code_page.h"
#include "runtime/console/cp437.h"
#include "runtime/console/key_decoder.h"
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

using Clock = std::chrono::steady_clock;

constexpr int kInFd = 0, kOutFd = 1;
// How long a lone ESC waits for the rest of a sequence before it is the Esc key.
constexpr int kEscapeDelayMs = 40;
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

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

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
  int wake_read = -1, wake_write = -1;
  struct sigaction old_winch {};
  struct sigaction old_stop {};
  bool stop_installed = false;
  std::array<struct sigaction, kFatalSignals.size()> old_fatal{};
  std::array<bool, kFatalSignals.size()> fatal_installed{};

  KeyDecoder decoder;
  Clock::time_point last_input{};
  bool dead = false;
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

  Impl(bool is_utf8, std::vector<TerminalKey> keys) : decoder(is_utf8, std::move(keys)) {}

  const Rendition& rendition(Attr attr);
  short pair_for(int fg, int bg);
  void put_cell(int row, int col, Cell cell);
  void draw(const Screen& screen);
  void handle_resize();
  void drain_wake();
  // Moves complete events (a stale unfinished sequence too) from the decoder to `out`.
  void decode(std::vector<InputEvent>& out);
  // Reads what the tty has; false when the input is gone.
  bool read_input();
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

void NcursesTerminal::Impl::drain_wake() {
  char buf[64];
  while (::read(wake_read, buf, sizeof buf) > 0) {
  }
}

void NcursesTerminal::Impl::handle_resize() {
  g_resized = 0;
  drain_wake();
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

void NcursesTerminal::Impl::decode(std::vector<InputEvent>& out) {
  bool stale = decoder.pending() && elapsed_ms(last_input) >= kEscapeDelayMs;
  while (auto e = decoder.next(stale || dead)) out.push_back(*e);
}

bool NcursesTerminal::Impl::read_input() {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(kInFd, buf, sizeof buf);
    if (n > 0) {
      decoder.feed(buf, static_cast<size_t>(n));
      last_input = Clock::now();
      return true;
    }
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of file, EIO: the terminal is gone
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
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    if (m.fatal_installed[i]) sigaction(kFatalSignals[i], &m.old_fatal[i], nullptr);
  if (m.stop_installed) sigaction(SIGTSTP, &m.old_stop, nullptr);
  sigaction(SIGWINCH, &m.old_winch, nullptr);
  g_wake_fd = -1;
  set_signal_wake(nullptr);
  ::close(m.wake_read);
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
  const size_t before = out.size();
  const Clock::time_point start = Clock::now();
  auto keep = [&](std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
      // Clicks outside the console area have no console position.
      if (key::is_mouse(e.key) && !(m.have_shown && m.shown.contains(e.row, e.col))) continue;
      out.push_back(e);
    }
  };
  bool polled = false;
  for (;;) {
    if (g_resized) m.handle_resize();
    std::vector<InputEvent> events;
    m.decode(events);
    keep(events);
    if (out.size() > before) return true;
    if (m.dead) return false;
    if (polled && timeout_ms >= 0 && elapsed_ms(start) >= timeout_ms) return true;

    int wait = timeout_ms < 0 ? -1 : std::max(timeout_ms - elapsed_ms(start), 0);
    if (m.decoder.pending()) {
      int left = std::max(kEscapeDelayMs - elapsed_ms(m.last_input), 0);
      wait = wait < 0 ? left : std::min(wait, left);
    }
    pollfd fds[2] = {{kInFd, POLLIN, 0}, {m.wake_read, POLLIN, 0}};
    int ready = ::poll(fds, 2, wait);
    polled = true;
    if (ready < 0) {
      if (errno != EINTR) m.dead = true;
      continue;
    }
    if (fds[1].revents & POLLIN) m.drain_wake();
    if (pending_signal()) return true;  // the program handles it before reading on
    if (fds[0].revents & POLLIN) {
      if (!m.read_input()) m.dead = true;
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      m.dead = true;
    }
  }
}

void NcursesTerminal::discard_input() {
  Impl& m = *impl_;
  for (;;) {
    pollfd fd = {kInFd, POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN)) break;
    if (!m.read_input()) {
      m.dead = true;
      break;
    }
  }
  // An unfinished sequence (a lone ESC too) goes as well, once it has had the
  // escape delay to complete: dropped earlier, its tail would arrive as letters.
  while (m.decoder.pending() && !m.dead) {
    int left = kEscapeDelayMs - elapsed_ms(m.last_input);
    if (left <= 0) break;
    pollfd fd = {kInFd, POLLIN, 0};
    int ready = ::poll(&fd, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(fd.revents & POLLIN)) break;
    if (!m.read_input()) m.dead = true;
    while (m.decoder.next(false)) {
    }
  }
  m.decoder.clear();
}

void NcursesTerminal::restore_terminal_now() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  write_all(kOutFd, g_restore.exit_bytes, g_restore.exit_length);
  tcsetattr(kInFd, TCSANOW, &g_restore.modes);
}

// `format` (one %s) with `name` put in. The messages before the screen is
// taken are in the program's language, from the text domain it chose
// (textdomain); the runtime has no catalog of its own.
namespace {
std::string format_message(const char* format, const std::string& name) {
  std::string text = format;
  if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
  return text;
}
}  // namespace

std::unique_ptr<Terminal> open_ncurses_terminal(std::string& error) {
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
  // Probe the terminal description first: newterm on an unknown type would not
  // say why, and initscr would end the process.
  int status = 0;
  if (setupterm(term, kOutFd, &status) != OK || status != 1) {
    error = format_message(gettext("unknown terminal type '%s'"), printable(term));
    return nullptr;
  }
  bool addressable = !capability("cup").empty();
  bool mouse = !capability("kmous").empty();
  std::vector<TerminalKey> keys = terminal_keys(capability);
  std::string keypad_on = capability("smkx"), keypad_off = capability("rmkx");
  std::string blank_screen = capability("clear");
  // What puts this terminal back, ready before any handler may need it.
  std::string stop_bytes = (mouse ? std::string(kMouseOff) : std::string()) + keypad_off +
                           capability("sgr0") + capability("cnorm") + capability("rmcup");
  std::string exit_bytes = stop_bytes + blank_screen;
  std::string resume_bytes =
      capability("smcup") + (mouse ? std::string(kMouseOn) : std::string()) + keypad_on;
  del_curterm(cur_term);
  if (!addressable) {
    error = format_message(gettext("terminal type '%s' cannot position the cursor"), printable(term));
    return nullptr;
  }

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
  auto impl = std::make_unique<NcursesTerminal::Impl>(utf8, std::move(keys));
  NcursesTerminal::Impl& m = *impl;
  m.mouse = mouse;
  m.keypad_on = std::move(keypad_on);
  m.keypad_off = std::move(keypad_off);
  m.blank_screen = std::move(blank_screen);
  m.wake_read = wake[0];
  m.wake_write = wake[1];

  exit_bytes.resize(std::min(exit_bytes.size(), sizeof g_restore.exit_bytes));
  std::memcpy(g_restore.exit_bytes, exit_bytes.data(), exit_bytes.size());
  g_restore.exit_length = exit_bytes.size();
  g_restore.stop_length = std::min(stop_bytes.size(), exit_bytes.size());
  resume_bytes.resize(std::min(resume_bytes.size(), sizeof g_restore.resume_bytes));
  std::memcpy(g_restore.resume_bytes, resume_bytes.data(), resume_bytes.size());
  g_restore.resume_length = resume_bytes.size();
  g_restore.modes = shell_modes;

  // Our handlers go in before newterm, so that ncurses keeps out of these
  // signals (its own would end the process without switching the mouse off).
  g_wake_fd = m.wake_write;
  g_resized = 0;
  g_resumed = 0;
  set_signal_wake(wake_wait);
  struct sigaction sa {};
  sa.sa_handler = on_winch;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, &m.old_winch);
  // Ours, not curses' own stop handler, which knows nothing of the mouse reports.
  struct sigaction old_stop {};
  sigaction(SIGTSTP, nullptr, &old_stop);
  if (old_stop.sa_handler == SIG_DFL && !(old_stop.sa_flags & SA_SIGINFO)) {
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &m.old_stop);
    m.stop_installed = true;
  }
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    struct sigaction old {};
    sigaction(kFatalSignals[i], nullptr, &old);
    if (old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO))
      continue;  // the program's own handler stays
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal;
    sigemptyset(&fatal.sa_mask);
    sigaction(kFatalSignals[i], &fatal, &m.old_fatal[i]);
    m.fatal_installed[i] = true;
  }
  auto undo_handlers = [&m] {
    for (size_t i = 0; i < kFatalSignals.size(); ++i)
      if (m.fatal_installed[i]) sigaction(kFatalSignals[i], &m.old_fatal[i], nullptr);
    if (m.stop_installed) sigaction(SIGTSTP, &m.old_stop, nullptr);
    sigaction(SIGWINCH, &m.old_winch, nullptr);
  };

  use_tioctl(TRUE);  // the window's real size wins over stale LINES and COLUMNS
  m.scr = newterm(term, stdout, stdin);
  if (!m.scr) {
    undo_handlers();
    g_wake_fd = -1;
    ::close(wake[0]);
    ::close(wake[1]);
    tcsetattr(kInFd, TCSANOW, &shell_modes);
    error = "cannot start the terminal '" + printable(term) + "'";
    return nullptr;
  }
  set_term(m.scr);
  raw();
  noecho();
  nonl();
  // Every key as a byte: no flow control (Ctrl+S, Ctrl+Q), no signals, CR as it comes.
  termios modes{};
  tcgetattr(kInFd, &modes);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(kInFd, TCSANOW, &modes);
  def_prog_mode();

  if (has_colors() && start_color() == OK) {
    // Pair 0 as the terminal's own colours: ncurses ends every update by going
    // back to pair 0, and that costs the fewest bytes when pair 0 is the default.
    use_default_colors();
    m.colors = COLORS;
    m.pair_limit = std::min(COLOR_PAIRS, 32767);
  }
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<uint8_t>(b);
    wchar_t wc = static_cast<wchar_t>(cp437_to_unicode(byte));
    // A glyph the C library would not give exactly one column would shift the row.
    if (!utf8 || wcwidth(wc) != 1) wc = static_cast<wchar_t>(cp437_to_ascii(byte));
    m.glyphs[static_cast<size_t>(b)] = wc;
    // A table in another code page shows its own letters in the cells of its text.
    if (text_code_page() != CodePage::k437) {
      char32_t text = code_page_to_unicode(text_code_page(), byte);
      wc = static_cast<wchar_t>(text);
      if (!utf8 || wcwidth(wc) != 1) wc = static_cast<wchar_t>(ascii_stand_in(text));
    }
    m.table_glyphs[static_cast<size_t>(b)] = wc;
    char32_t latin = code_page_to_unicode(CodePage::k1252, byte);
    wc = static_cast<wchar_t>(latin);
    if (!utf8 || wcwidth(wc) != 1) wc = static_cast<wchar_t>(ascii_stand_in(latin));
    m.latin_glyphs[static_cast<size_t>(b)] = wc;
  }

  g_restore.active = 1;
  // The key strings of the description are those of its keypad mode; a terminal
  // that ignores the mode sends the other cursor-key form, which decodes too.
  std::string modes_on = (m.mouse ? std::string(kMouseOn) : std::string()) + m.keypad_on;
  write_all(kOutFd, modes_on.data(), modes_on.size());
  return std::unique_ptr<Terminal>(new NcursesTerminal(std::move(impl)));
}

}  // namespace rt
