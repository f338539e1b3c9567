// The process: the command line, then the terminal, the default error handler,
// MAIN, and the exit code. A normal end is 0 and "Quit" in an error box ends
// inside the handler with 1, both through the same way out (runtime/process/exit.h);
// a wrong command line or no usable terminal is 2; SIGHUP, SIGINT and SIGTERM end
// with 128 + the signal. The commands that need no editor (app/cli) end before
// the terminal is touched.

#include <clocale>
#include <cstdio>
#include <optional>
#include <string>

#include "app/cli/command_line.h"
#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/process/exit.h"
#include "runtime/process/runtime.h"
#include "runtime/widgets/durable_screen.h"
#include "runtime/widgets/error_handler.h"

int main(int argc, char** argv) {
  // Before the terminal is set up, so that UTF-8 locales get the wide glyphs.
  std::setlocale(LC_ALL, "");
  rt::Runtime runtime;

  if (std::optional<int> done = pedido::cli::run_command_line(argc, argv)) return *done;

  // Before the driver starts, so that it leaves these signals to us.
  rt::end_cleanly_on_signals();
  if (std::string why; !runtime.open_terminal(why)) {
    std::fprintf(stderr, "%s: %s\n", pedido::kProgramName, why.c_str());
    return 2;
  }
  rt::install_default_error_handler(rt::end_program);
  rt::sync_tables_before_output();
  pedido::register_routines();

  pedido::MAIN();

  rt::present();
  rt::end_program(0);
  return 0;
}
