// The one way out (exit.h): tables closed as a normal close leaves them, the
// terminal given back, then the report and the exit code.
#include "runtime/process/exit.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "runtime/console/console.h"
#include "runtime/console/signals.h"
#include "runtime/process/runtime.h"
#include "runtime/table/workarea.h"

namespace rt {

namespace {

void flush_and_exit(int code) {
  // _exit does not flush stdio buffers, so pending output has to go out first.
  std::fflush(nullptr);
  _exit(code);
}

void leave(int code) {
  std::function<void(int)>& fn = runtime().process.exit_function;
  if (fn) {
    fn(code);
  } else {
    flush_and_exit(code);
  }
}

}  // namespace

void shut_down() noexcept {
  close_all_quietly();
  console().terminal.reset();  // the driver puts the terminal back
}

void end_program(int code, std::string_view report) {
  bool& ending = runtime().process.ending;
  if (ending) {  // entered again from the shutdown itself: only the exit is left
    leave(code);
    return;
  }
  ending = true;
  // Matters when the exit function returns: the next end_program then shuts down in full again.
  struct Reset {
    bool& ending;
    ~Reset() { ending = false; }
  } reset{ending};
  shut_down();
  if (!report.empty()) {
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
  }
  leave(code);
}

void set_exit_function(std::function<void(int)> fn) { runtime().process.exit_function = std::move(fn); }

void end_cleanly_on_signals() {
  defer_signals({SIGHUP, SIGTERM, SIGINT});
  // SIGTERM, number 15, ends with code 143.
  console().on_signal = [](int sig) { end_program(128 + sig); };
  console().on_input_lost = [] { end_program(128 + SIGHUP); };
}

}  // namespace rt
