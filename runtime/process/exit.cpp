#include "runtime/process/exit.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "runtime/console/console.h"
#include "runtime/console/signals.h"
#include "runtime/table/workarea.h"

namespace rt {

namespace {

void flush_and_exit(int code) {
  std::fflush(nullptr);
  _exit(code);
}

std::function<void(int)>& exit_function() {
  static std::function<void(int)> fn = flush_and_exit;
  return fn;
}

}  // namespace

void shut_down() noexcept {
  close_all_quietly();
  console().terminal.reset();  // the driver puts the terminal back
}

void end_program(int code, std::string_view report) {
  static bool ending = false;
  if (ending) {  // entered again from the shutdown itself: only the exit is left
    exit_function()(code);
    return;
  }
  ending = true;
  struct Reset {
    ~Reset() { ending = false; }
  } reset;
  shut_down();
  if (!report.empty()) {
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
  }
  exit_function()(code);
}

void set_exit_function(std::function<void(int)> fn) { exit_function() = fn ? std::move(fn) : flush_and_exit; }

void end_cleanly_on_signals() {
  defer_signals({SIGHUP, SIGTERM, SIGINT});
  console().on_signal = [](int sig) { end_program(128 + sig); };
  console().on_input_lost = [] { end_program(128 + SIGHUP); };
}

}  // namespace rt
