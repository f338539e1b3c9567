// The pty session (pty_session.h): a program in a pseudo-terminal of 25x80,
// its output fed to libvterm, keys sent as the terminal type sends them.
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "runtime/console/cp437.h"
#include "runtime/console/ncurses_terminal.h"

// Runs a program as the child of a pseudo-terminal and plays the terminal for it: what the child
// writes is read by pump(), cleared of key wait signs in take_output() and passed by show() to the
// raw log and to libvterm, whose screen the query methods read. There is no background thread, so
// output and signs are noticed only while a caller waits or sends. Readiness rests on two counts:
// the bytes written to the child, and the bytes it says it has read when it next waits for a key.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Kept at zero or above because poll() takes a negative timeout as waiting without limit.
int remaining_ms(Clock::time_point since, int limit) { return std::max(limit - elapsed_ms(since), 0); }

// Decodes well-formed UTF-8 (test texts); a stray byte stands for itself.
std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length and its low bits start the code point: for C3 A9, n is 2 and
    // 0x03 shifted by 6 joined with 0x29 gives U+00E9. A sequence cut off by the end of the text
    // falls back to its single byte.
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
    if (i + n > s.size()) n = 1, cp = b;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    out += cp;
    i += n;
  }
  return out;
}

int color_of(const VTermColor& c, bool foreground) {
  // Tested first because libvterm marks a default colour with a flag on top of an ordinary colour
  // value; without this test it would be reported as indexed or RGB.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefaultColor;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return kRgbColor;
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// libvterm calls back through plain C function pointers, so these are static and get the session
// through `user`. Returning 1 tells libvterm the event was handled.
struct VTermHooks {
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* s = static_cast<PtySession*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        s->cursor_visible_ = val->boolean;
        break;
      case VTERM_PROP_ALTSCREEN:
        s->alt_screen_ = val->boolean;
        break;
      case VTERM_PROP_MOUSE:
        s->mouse_mode_ = val->number;
        break;
      default:
        break;
    }
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtySession*>(user)->bells_;
    return 1;
  }
  // Answers to the program's queries go back as a terminal's would.
  static void output(const char* bytes, size_t len, void* user) {
    auto* s = static_cast<PtySession*>(user);
    // key_bytes() sets capture_ to see what a key would send without sending it to the program.
    if (s->capture_) {
      s->capture_->append(bytes, len);
    } else if (s->master_ >= 0) {
      // The program reads these bytes from the same input as typed keys, so they count in typed_.
      // Left out, the read count in a later sign could reach typed_ while real keys were still
      // unread.
      ssize_t n = ::write(s->master_, bytes, len);
      if (n > 0) s->typed_ += static_cast<uint64_t>(n);
    }
  }
};

namespace {
// Filled by position, so each hook must stay in its slot. Cell changes need no callback because
// cell() asks libvterm for the contents on demand. libvterm keeps the pointer, hence an object
// that lives as long as the program.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, &VTermHooks::settermprop, &VTermHooks::bell, nullptr, nullptr, nullptr,
};
}  // namespace

PtySession::PtySession(const Options& options) : rows_(options.rows), cols_(options.cols) {
  if (options.argv.empty()) throw std::runtime_error("PtySession: no program");

  // Everything the child needs is built before fork.
  std::map<std::string, std::optional<std::string>> env;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    // An entry without a value here is removed from the child's environment, which is why the map
    // holds optionals.
    if (eq != std::string_view::npos) env[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  env["LC_ALL"] = "C.UTF-8";
  // The program's messages in English, whatever language the developer reads.
  env["LANGUAGE"] = std::nullopt;
  // Curses programs let LINES and COLUMNS override the terminal's real size, so values inherited
  // from the caller's shell would defeat `rows` and `cols`.
  env["LINES"] = std::nullopt;
  env["COLUMNS"] = std::nullopt;
  // Makes the program write the key wait signs that take_output() looks for and wait_ready()
  // depends on.
  env[rt::kKeyWaitVariable] = "1";
  // Applied last, so the caller's entries win over the inherited ones and the settings above.
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env)
    if (v) env_strings.push_back(k + "=" + *v);
  // These arrays point into env_strings and args, which must therefore stay unchanged until
  // execve. Both end with the null pointer execve requires.
  std::vector<char*> envp, argv;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  int err_pipe[2];
  // Close-on-exec keeps the pipe's own descriptors out of the program. The copy dup2 puts on
  // descriptor 2 does not inherit that flag and survives.
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("PtySession: pipe failed");
  int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  for (int cpu : options.cpus) CPU_SET(cpu, &cpus);

  // Handed to forkpty so that the terminal has its size before the program can ask for it.
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) {
    ::close(err_pipe[0]);
    ::close(err_pipe[1]);
    ::close(devnull);
    throw std::runtime_error(std::string("PtySession: forkpty failed: ") + std::strerror(errno));
  }
  if (pid_ == 0) {
    // forkpty has tied descriptors 0, 1 and 2 to the terminal. Standard error is moved to the
    // pipe, which keeps messages off the emulated screen, and the other two go to /dev/null on
    // request.
    if (options.stdin_null) ::dup2(devnull, 0);
    if (options.stdout_null) ::dup2(devnull, 1);
    ::dup2(err_pipe[1], 2);
    // Failures before the program runs show up as exit codes: 126 for the folder, 125 for the CPU
    // set, 127 for execve. _exit skips the exit handlers and stream buffers copied from the
    // parent.
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (!options.cpus.empty() && ::sched_setaffinity(0, sizeof cpus, &cpus) != 0) ::_exit(125);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  ::close(devnull);
  // The parent's write end is closed by now; while it stayed open, reading here could not reach
  // end of file.
  err_ = err_pipe[0];
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  // read_master() and read_stderr() read until nothing is left, so on a blocking descriptor they
  // would hang instead of returning.
  set_nonblocking(master_);
  set_nonblocking(err_);

  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VTermHooks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);
  // Written straight to the emulator, so it appears on the screen but not in raw_, which holds the
  // program's output.
  if (!options.shell_output.empty())
    vterm_input_write(vt_, options.shell_output.data(), options.shell_output.size());
}

PtySession::~PtySession() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    // Waits for the killed child, so that no zombie process stays behind.
    reap(true);
  }
  if (master_ >= 0) ::close(master_);
  if (err_ >= 0) ::close(err_);
  master_ = err_ = -1;
  // Also frees screen_, which belongs to vt_.
  if (vt_) vterm_free(vt_);
}

// Takes whatever is there and stops at EAGAIN. Any other failure or end of file means the
// program's side has closed, so a held-back start of a sign can no longer be completed and is
// shown as ordinary output.
void PtySession::read_master() {
  if (master_ < 0) return;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      take_output(std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;  // nothing more now
    // The program's side is closed: what was held back is all there is.
    show(held_);
    held_.clear();
    return;
  }
}

// Program output reaches raw_ and the emulator through here, without the signs. Feeding libvterm
// may call VTermHooks::output, which can raise typed_.
void PtySession::show(std::string_view bytes) {
  if (bytes.empty()) return;
  raw_.append(bytes);
  last_output_at_ = Clock::now();
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

// Cuts the signs out of the output: an opening mark, a decimal count of bytes read, an end mark. A
// read may stop in the middle of a sign, so the unfinished part waits in held_ for the next call.
void PtySession::take_output(std::string_view bytes) {
  held_.append(bytes);
  const std::string_view sign = rt::kKeyWaitSign, end = rt::kKeyWaitSignEnd;
  // Index in held_ of the first byte not yet shown or consumed.
  size_t at = 0;
  for (;;) {
    size_t start = held_.find(sign, at);
    if (start == std::string::npos) break;
    size_t stop = held_.find(end, start + sign.size());
    if (stop == std::string::npos) {  // the rest of the sign is still to come
      show(std::string_view(held_).substr(at, start - at));
      // held_ now begins with the unfinished sign, so the next call finds it at index 0.
      held_.erase(0, start);
      return;
    }
    // Shown before the counts are compared: a query in these bytes is answered at once and raises
    // typed_, and the program has not read that answer yet.
    show(std::string_view(held_).substr(at, start - at));
    uint64_t read = std::strtoull(held_.c_str() + start + sign.size(), nullptr, 10);
    ++key_waits_;
    // A wait counts as an answer when everything typed was read. With 13 bytes typed, a sign
    // saying 12 leaves ready_ false and a later one saying 13 sets it.
    ready_ = read >= typed_;
    at = stop + end.size();
  }
  // A tail that may be the start of a sign waits for the next output.
  size_t keep = std::min(sign.size() - 1, held_.size() - at);
  while (keep > 0 && std::string_view(held_).substr(held_.size() - keep) != sign.substr(0, keep)) --keep;
  // `keep` is the longest tail that matches the start of a sign. For a sign of 5 bytes and output
  // ending in its first 2, it starts at 4 and drops to 2; those 2 bytes stay in held_ and the rest
  // is shown.
  show(std::string_view(held_).substr(at, held_.size() - at - keep));
  held_.erase(0, held_.size() - keep);
}

// Returns alike for "nothing now" and end of file; wait_exit() tells them apart by whether stderr_
// grew after a poll.
void PtySession::read_stderr() {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(err_, buf, sizeof buf);
    if (n > 0) {
      stderr_.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

// One round of waiting and reading. True means raw_ grew; bytes on standard error, a sign alone or
// a held-back tail give false.
bool PtySession::pump(int timeout_ms) {
  size_t before = raw_.size();
  if (master_ < 0) {
    pollfd fd = {err_, POLLIN, 0};
    if (::poll(&fd, 1, timeout_ms) > 0) read_stderr();
    // Once the pipe's other end is closed poll() returns at once, so a short sleep of at most 10
    // ms keeps the callers' loops from spinning.
    if (fd.revents & POLLHUP) ::usleep(static_cast<useconds_t>(std::min(timeout_ms, 10) * 1000));
    return false;
  }
  pollfd fds[2] = {{master_, POLLIN, 0}, {err_, POLLIN, 0}};
  int ready = ::poll(fds, 2, timeout_ms);
  if (ready > 0) {
    if (fds[0].revents & (POLLIN | POLLHUP)) read_master();
    if (fds[1].revents & (POLLIN | POLLHUP)) read_stderr();
  }
  if (ready > 0 && raw_.size() == before && !(fds[1].revents & POLLIN)) {
    // Only hang-ups: the program's side is gone; do not spin on it.
    ::usleep(static_cast<useconds_t>(std::min(timeout_ms, 10) * 1000));
  }
  return raw_.size() > before;
}

// The wait also stops when the program ends, so false means either ended or timed out; running()
// tells which.
bool PtySession::wait_ready(int timeout_ms) {
  wait_until(
      [&] {
        if (ready_) return true;
        reap(false);
        return !running();
      },
      timeout_ms);
  return ready_;
}

// The condition is tested before the clock, so a timeout of 0 still tests it once. Rounds last at
// most about 50 ms, so that conditions not tied to output, such as the program's end in
// wait_ready(), are tested again without any.
bool PtySession::wait_until(const std::function<bool()>& ready, int timeout_ms) {
  Clock::time_point start = Clock::now();
  for (;;) {
    if (ready()) return true;
    if (elapsed_ms(start) >= timeout_ms) return false;
    pump(std::min(50, remaining_ms(start, timeout_ms)));
  }
}

bool PtySession::wait_for_text(std::string_view text, int timeout_ms) {
  return wait_until([&] { return find_text(text).has_value(); }, timeout_ms);
}

// Searches the raw bytes from offset `from`, so a caller that notes the length of the log first
// can skip earlier matches. wait_for_text() instead looks at the present screen and accepts text
// that was already there.
bool PtySession::wait_for_output(std::string_view bytes, size_t from, int timeout_ms) {
  return wait_until([&] { return from <= raw_.size() && raw_.find(bytes, from) != std::string::npos; },
                    timeout_ms);
}

void PtySession::send(std::string_view bytes) {
  if (master_ < 0) throw std::runtime_error("PtySession: the terminal was hung up");
  Clock::time_point start = Clock::now();
  while (!bytes.empty()) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      typed_ += static_cast<uint64_t>(n);
      // Any key wait seen so far came before these bytes. Cleared after each partial write,
      // because pump() below may have set it again in between.
      ready_ = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The terminal's input buffer is full. The program may itself be stuck writing to a full
    // output buffer, so reading its output lets both sides go on; the time limit runs from the
    // start of the whole send.
    if (n < 0 && errno == EAGAIN && elapsed_ms(start) < kPatience) {
      pump(10);  // the program is not reading: let its output flow meanwhile
      continue;
    }
    throw std::runtime_error("PtySession: cannot write to the terminal");
  }
}

CellInfo PtySession::cell(int row, int col) const {
  VTermScreenCell c{};
  CellInfo out;
  if (!vterm_screen_get_cell(screen_, VTermPos{row, col}, &c)) return out;
  uint32_t ch = c.chars[0];
  // Zero is an empty cell and -1 the second column of a wide character. Both become a blank, so
  // there is one glyph per column, which row_text() and find_text() rely on.
  out.glyph = (ch == 0 || ch == static_cast<uint32_t>(-1)) ? U' ' : static_cast<char32_t>(ch);
  out.fg = color_of(c.fg, true);
  out.bg = color_of(c.bg, false);
  out.bold = c.attrs.bold;
  out.reverse = c.attrs.reverse;
  out.underline = c.attrs.underline != 0;
  return out;
}

// The attributes the next written character would get, as opposed to those of a cell. VTermValue
// is a union, so each result is read from the member matching its attribute before the next call
// overwrites it.
CellInfo PtySession::pen() const {
  const VTermState* state = vterm_obtain_state(vt_);
  VTermValue v{};
  CellInfo out;
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &v);
  out.bold = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &v);
  out.reverse = v.boolean;
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &v);
  out.underline = v.number != 0;
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &v);
  out.fg = color_of(v.color, true);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &v);
  out.bg = color_of(v.color, false);
  return out;
}

// Asks libvterm to encode a key while capture_ diverts the bytes, so nothing reaches the program
// and typed_ stays as it was. The encoding depends on the modes the program has set, which the two
// methods below use to detect them.
std::string PtySession::key_bytes(int key) {
  std::string out;
  capture_ = &out;
  vterm_keyboard_key(vt_, static_cast<VTermKey>(key), VTERM_MOD_NONE);
  capture_ = nullptr;
  return out;
}

// In normal mode the same key gives ESC [ A.
bool PtySession::application_cursor_keys() { return key_bytes(VTERM_KEY_UP) == "\x1bOA"; }
bool PtySession::application_keypad() { return key_bytes(VTERM_KEY_KP_ENTER) == "\x1bOM"; }

std::string PtySession::row_text(int row) const {
  std::string out;
  for (int c = 0; c < cols_; ++c) out += rt::utf8_encode(glyph(row, c));
  return out;
}

std::string PtySession::screen_text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) out += row_text(r) + "\n";
  return out;
}

// Compares code points rather than bytes, so the index found is the screen column: in "Preço x"
// the x is at column 6 but at byte 7. Rows are searched one by one from the top, so text running
// over a row's end is not found.
std::optional<std::pair<int, int>> PtySession::find_text(std::string_view text) const {
  std::u32string needle = decode_utf8(text);
  for (int r = 0; r < rows_; ++r) {
    std::u32string line;
    for (int c = 0; c < cols_; ++c) line += glyph(r, c);
    size_t at = line.find(needle);
    if (at != std::u32string::npos) return std::pair<int, int>(r, static_cast<int>(at));
  }
  return std::nullopt;
}

int PtySession::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row;
}

int PtySession::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col;
}

termios PtySession::tty_modes() const {
  termios t{};
  // On Linux the master side reports the settings the program made on its own side. After
  // hang_up() the result is all zeros.
  if (master_ >= 0) ::tcgetattr(master_, &t);
  return t;
}

void PtySession::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  // The new size calls for a fresh answer, so wait_ready() must wait for another key wait.
  // Changing the size with TIOCSWINSZ makes the kernel send SIGWINCH to the terminal's foreground
  // processes.
  ready_ = false;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::signal(int sig) {
  ready_ = false;
  // Once the child has been reaped its process number may belong to another process, so it must
  // not be signalled any more.
  if (running()) ::kill(pid_, sig);
}

// Closing the master hangs up the terminal, for which the kernel sends SIGHUP. With master_ at -1,
// send() throws, pump() serves standard error alone and resize() leaves the terminal out.
void PtySession::hang_up() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void PtySession::reap(bool block) {
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // Covers both a child still running, where WNOHANG gives 0, and a failed call.
  if (r != pid_) return;
  // Death by a signal is coded as shells do it: SIGKILL, number 9, becomes 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::optional<int> PtySession::wait_exit(int timeout_ms) {
  Clock::time_point start = Clock::now();
  while (running()) {
    reap(false);
    if (!running()) break;
    if (elapsed_ms(start) >= timeout_ms) return std::nullopt;
    // Keeps reading while it waits, since a program blocked on a full terminal or pipe could not
    // reach its end.
    pump(std::min(20, remaining_ms(start, timeout_ms)));
  }
  // What it wrote just before it ended.
  read_master();
  pollfd fd = {err_, POLLIN, 0};
  // Reads standard error to its end, but gives up after 100 ms of quiet, since a process the
  // program started may still hold the pipe open.
  while (::poll(&fd, 1, 100) > 0 && (fd.revents & (POLLIN | POLLHUP))) {
    size_t before = stderr_.size();
    read_stderr();
    if (stderr_.size() == before) break;  // end of file
  }
  return status_;
}

}  // namespace e2e
