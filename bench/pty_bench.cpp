// The program as a user meets it: started in a pseudo-terminal of 25x80 with
// its output fed to a terminal emulator (libvterm). Measures start-up to the
// entry form, key to screen (write of a key to the last byte of the answer),
// bytes per Down key against the cells that actually changed, and the peak of
// the process's private memory.
//
//   pty_bench --program PATH --dir DIR [--startups N] [--keys N] [--mem-keys N]
//             [--pin CPUS] [--catalog FILE]
//
// An answer ends where the program says it waits for its next key (the
// session's wait_ready), not after a spell of quiet output.
// --pin runs the program (not this harness) on the listed CPUs ("0", "0,1"),
// as taskset would. --mem-keys 0 leaves the memory run out. --catalog starts
// the program with that product catalogue (--catalog=FILE).
// DIR holds ITENS.dbf; the run only browses, so the table is not written.
// Prints one line per measure: a name and its samples, for bench/run.sh.

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/key_bytes.h"
#include "tests/support/pty_session.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

constexpr std::string_view kEntryFormText = "Incluindo produto...";
using e2e::kDown, e2e::kEsc, e2e::kUp;

// One terminal cell as the emulator holds it: what a renderer has to produce.
struct Cell {
  uint32_t glyph = ' ';
  int fg = e2e::kDefaultColor, bg = e2e::kDefaultColor;  // palette index, or the default colour
  unsigned attrs = 0;                                    // bold | reverse << 1 | underline << 2
  bool operator==(const Cell&) const = default;
  bool same_colour(const Cell& o) const { return fg == o.fg && bg == o.bg && attrs == o.attrs; }
};

size_t utf8_length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// The shortest usual SGR for a colour pair with its attributes.
size_t sgr_length(const Cell& c) {
  auto code = [](int index, int base, int bright) -> std::string {
    if (index < 0) return std::to_string(base + 9);
    if (index < 8) return std::to_string(base + index);
    if (index < 16) return std::to_string(bright + index - 8);
    return std::to_string(base + 8) + ";5;" + std::to_string(index & 255);
  };
  std::string s = "\x1b[0;" + code(c.fg, 30, 90) + ";" + code(c.bg, 40, 100);
  if (c.attrs & 1) s += ";1";
  if (c.attrs & 2) s += ";7";
  if (c.attrs & 4) s += ";4";
  return s.size() + 1;
}

// What a minimal renderer writes to bring `before` to `after`: for each run of
// changed cells a cursor move, an SGR wherever the colour differs from the
// last one written, and the glyphs.
struct Change {
  size_t cells = 0, glyph_bytes = 0, sgr_bytes = 0, move_bytes = 0;
};

Change change_between(const std::vector<Cell>& before, const std::vector<Cell>& after, int rows, int cols) {
  Change c;
  const Cell* current = nullptr;  // the terminal's colour state is not known up front
  for (int r = 0; r < rows; ++r) {
    bool in_run = false;
    for (int col = 0; col < cols; ++col) {
      const Cell& now = after[static_cast<size_t>(r * cols + col)];
      if (now == before[static_cast<size_t>(r * cols + col)]) {
        in_run = false;
        continue;
      }
      ++c.cells;
      if (!in_run)
        c.move_bytes += ("\x1b[" + std::to_string(r + 1) + ";" + std::to_string(col + 1) + "H").size();
      in_run = true;
      if (!current || !current->same_colour(now)) c.sgr_bytes += sgr_length(now);
      current = &now;
      c.glyph_bytes += utf8_length(now.glyph);
    }
  }
  return c;
}

// The CPUs of a list such as "0,1".
std::vector<int> cpu_list(const std::string& list) {
  std::vector<int> cpus;
  std::stringstream in(list);
  for (std::string cpu; std::getline(in, cpu, ',');) cpus.push_back(std::atoi(cpu.c_str()));
  return cpus;
}

// The program in the shared pty session, timed: start-up from just before the
// fork, and each answer to its last byte.
class Session {
 public:
  Session(const std::vector<std::string>& argv, const std::string& dir, int rows, int cols,
          const std::vector<int>& cpus)
      : rows_(rows), cols_(cols), started_(Clock::now()), pty_(options(argv, dir, rows, cols, cpus)) {}

  pid_t pid() const { return pty_.pid(); }
  Clock::time_point started() const { return started_; }

  // The time `text` first stood on one row of the screen; throws after `limit_ms`.
  Clock::time_point wait_for_text(std::string_view text, int limit_ms) {
    if (!pty_.wait_for_text(text, limit_ms))
      throw std::runtime_error("the screen never showed \"" + std::string(text) + "\"");
    return pty_.last_output_at();
  }

  // Waits until the program waits for its next key; throws after `limit_ms`.
  void settle(int limit_ms) {
    if (!pty_.wait_ready(limit_ms)) throw std::runtime_error("the program did not wait for a key");
  }

  struct Answer {
    double ms = 0;
    size_t bytes = 0;
  };

  // Types `key` and takes in the answer until the program waits for its next
  // key: the time from the write to the answer's last byte, and its size.
  Answer press(std::string_view key, int limit_ms) {
    size_t before = pty_.raw_output().size();
    Clock::time_point sent = Clock::now();
    pty_.send(key);
    settle(limit_ms);
    if (pty_.raw_output().size() == before) throw std::runtime_error("no answer to a key");
    return {ms_between(sent, pty_.last_output_at()), pty_.raw_output().size() - before};
  }

  std::vector<Cell> cells() const {
    std::vector<Cell> out(static_cast<size_t>(rows_ * cols_));
    for (int r = 0; r < rows_; ++r)
      for (int c = 0; c < cols_; ++c) {
        e2e::CellInfo v = pty_.cell(r, c);
        Cell& cell = out[static_cast<size_t>(r * cols_ + c)];
        cell.glyph = v.glyph;
        cell.fg = v.fg;
        cell.bg = v.bg;
        cell.attrs = (v.bold ? 1u : 0u) | (v.reverse ? 2u : 0u) | (v.underline ? 4u : 0u);
      }
    return out;
  }

  // Esc leaves the browse; waits for the exit (kills after `limit_ms`).
  int quit(int limit_ms) {
    pty_.send(kEsc);
    if (std::optional<int> code = pty_.wait_exit(limit_ms)) return *code;
    throw std::runtime_error("the program did not end after Esc");
  }

 private:
  static e2e::Options options(const std::vector<std::string>& argv, const std::string& dir, int rows,
                              int cols, const std::vector<int>& cpus) {
    e2e::Options o;
    o.argv = argv;
    o.cwd = dir;
    o.rows = rows;
    o.cols = cols;
    o.cpus = cpus;
    return o;
  }

  int rows_, cols_;
  Clock::time_point started_;
  e2e::PtySession pty_;
};

// Peaks of the program's memory, sampled from /proc while it runs. Samples
// start once the child has become the program: between fork and exec it is a
// copy of this bench, whose pages are not the program's.
class MemorySampler {
 public:
  MemorySampler(pid_t pid, const std::string& program) : pid_(pid) {
    struct stat s {};
    if (::stat(program.c_str(), &s) != 0)
      throw std::runtime_error("stat " + program + ": " + std::strerror(errno));
    program_dev_ = s.st_dev;
    program_ino_ = s.st_ino;
    thread_ = std::thread([this] { run(); });
  }
  ~MemorySampler() { stop(); }
  MemorySampler(const MemorySampler&) = delete;
  MemorySampler& operator=(const MemorySampler&) = delete;

  void stop() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
    }
  }
  // Reads once more (VmHWM is the kernel's own peak, exact).
  void sample() { read_once(); }

  long rss_anon_kib = 0, private_dirty_kib = 0, anonymous_kib = 0, hwm_kib = 0;

 private:
  static long field(const std::string& text, std::string_view name) {
    size_t at = text.find(std::string(name) + ":");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + name.size() + 1);
  }
  static std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool runs_the_program(const std::string& base) {
    if (!execed_) {
      struct stat s {};
      execed_ =
          ::stat((base + "/exe").c_str(), &s) == 0 && s.st_dev == program_dev_ && s.st_ino == program_ino_;
    }
    return execed_;
  }
  void read_once() {
    std::string base = "/proc/" + std::to_string(pid_);
    if (!runs_the_program(base)) return;
    std::string status = slurp(base + "/status"), rollup = slurp(base + "/smaps_rollup");
    if (status.empty()) return;
    rss_anon_kib = std::max(rss_anon_kib, field(status, "RssAnon"));
    hwm_kib = std::max(hwm_kib, field(status, "VmHWM"));
    private_dirty_kib = std::max(private_dirty_kib, field(rollup, "Private_Dirty"));
    anonymous_kib = std::max(anonymous_kib, field(rollup, "Anonymous"));
  }
  void run() {
    while (!done_) {
      read_once();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  pid_t pid_;
  dev_t program_dev_;
  ino_t program_ino_;
  bool execed_ = false;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct Options {
  std::string program, dir, pin, catalog;
  int startups = 3, keys = 200, mem_keys = 20;
  // The program's command line.
  std::vector<std::string> argv() const {
    std::vector<std::string> a = {program};
    if (!catalog.empty()) a.push_back("--catalog=" + catalog);
    return a;
  }
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i];
    const char* v = argv[i + 1];
    if (flag == "--program")
      o.program = v;
    else if (flag == "--dir")
      o.dir = v;
    else if (flag == "--startups")
      o.startups = std::atoi(v);
    else if (flag == "--keys")
      o.keys = std::atoi(v);
    else if (flag == "--mem-keys")
      o.mem_keys = std::atoi(v);
    else if (flag == "--pin")
      o.pin = v;
    else if (flag == "--catalog")
      o.catalog = v;
    else
      throw std::runtime_error("unknown flag " + std::string(flag));
  }
  if (o.program.empty() || o.dir.empty() || argc % 2 == 0)
    throw std::runtime_error(
        "usage: pty_bench --program PATH --dir DIR [--startups N] [--keys N] [--mem-keys N]"
        " [--pin CPUS] [--catalog FILE]");
  return o;
}

template <class T>
void print(const char* name, const std::vector<T>& samples) {
  std::printf("%s", name);
  for (const T& s : samples) std::printf(" %s", std::to_string(s).c_str());
  std::printf("\n");
}

constexpr int kRows = 25, kCols = 80;
constexpr int kLimitMs = 120000;  // a 10 M table takes seconds per key on a slow machine

// Starts the program and leaves its first entry form with Esc, to browse.
void to_browse(Session& s) {
  s.wait_for_text(kEntryFormText, kLimitMs);
  s.settle(kLimitMs);
  s.press(kEsc, kLimitMs);
}

// Up a few rows from the last item, so that Down and Up then move the highlight
// inside a full grid without scrolling it.
void into_the_grid(Session& s) {
  for (int i = 0; i < 4; ++i) s.press(kUp, kLimitMs);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options o = parse(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<double> startup;
    for (int i = 0; i < o.startups; ++i) {
      Session s(o.argv(), o.dir, kRows, kCols, cpu_list(o.pin));
      startup.push_back(ms_between(s.started(), s.wait_for_text(kEntryFormText, kLimitMs)));
      s.settle(kLimitMs);
      s.press(kEsc, kLimitMs);
      if (int code = s.quit(kLimitMs); code != 0)
        throw std::runtime_error("exit code " + std::to_string(code));
    }
    print("startup_ms", startup);

    {
      Session s(o.argv(), o.dir, kRows, kCols, cpu_list(o.pin));
      to_browse(s);
      into_the_grid(s);
      std::vector<double> key_ms;
      std::vector<size_t> down_bytes, cells, glyphs, sgr, moves;
      for (int i = 0; i < o.keys; ++i) {
        bool down = i % 2 == 0;
        std::vector<Cell> before = s.cells();
        Session::Answer a = s.press(down ? kDown : kUp, kLimitMs);
        key_ms.push_back(a.ms);
        if (!down) continue;
        Change c = change_between(before, s.cells(), kRows, kCols);
        down_bytes.push_back(a.bytes);
        cells.push_back(c.cells);
        glyphs.push_back(c.glyph_bytes);
        sgr.push_back(c.sgr_bytes);
        moves.push_back(c.move_bytes);
      }
      s.quit(kLimitMs);
      print("key_ms", key_ms);
      print("down_bytes", down_bytes);
      print("down_cells", cells);
      print("down_glyph_bytes", glyphs);
      print("down_sgr_bytes", sgr);
      print("down_move_bytes", moves);
    }

    if (o.mem_keys > 0) {
      // A file page written by write() and not yet written back counts as
      // Private_Dirty in every process that maps it alone, though it is page
      // cache, not the process's memory: a just-linked program's own text
      // does (about 700 KiB, for up to vm.dirty_expire_centisecs after the
      // build), and so would libraries installed just before. Writing them
      // back first leaves Private_Dirty with the pages the program dirties.
      ::sync();
      Session s(o.argv(), o.dir, kRows, kCols, cpu_list(o.pin));
      MemorySampler memory(s.pid(), o.program);
      to_browse(s);
      into_the_grid(s);
      for (int i = 0; i < o.mem_keys; ++i) s.press(i % 2 == 0 ? kDown : kUp, kLimitMs);
      memory.stop();
      memory.sample();
      s.quit(kLimitMs);
      std::printf("mem_rss_anon_kib %ld\nmem_private_dirty_kib %ld\nmem_anonymous_kib %ld\nmem_hwm_kib %ld\n",
                  memory.rss_anon_kib, memory.private_dirty_kib, memory.anonymous_kib, memory.hwm_kib);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pty_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
