/*
 * Console callbacks for signals and lost input both end in one exit routine, which closes the
 * tables before it touches the terminal.
 */
#include "runtime/widgets/program_exit.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "runtime/console/console.h"
#include "runtime/console/signals.h"
#include "runtime/table/workarea.h"

namespace rt {

void end_program(int code) {
  close_all_quietly();
  console().terminal.reset();  // the driver puts the terminal back
  // _exit does not flush stdio buffers, so it is done here.
  std::fflush(nullptr);
  _exit(code);
}

void end_cleanly_on_signals() {
  defer_signals({SIGHUP, SIGTERM, SIGINT});
  console().on_signal = [](int sig) { end_program(128 + sig); };
  console().on_input_lost = [] { end_program(128 + SIGHUP); };
}

}  // namespace rt
