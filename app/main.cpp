// The process: the command line, then the terminal, the default error handler,
// MAIN, and the exit code. A normal end is 0 and "Quit" in an error box ends
// inside the handler with 1, both through the same way out (runtime/process/exit.h);
// a wrong command line or no usable terminal is 2; SIGHUP, SIGINT and SIGTERM end
// with 128 + the signal. The commands that need no editor (app/cli) end before
// the terminal is touched.

#include <fcntl.h>
#include <libintl.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/cli/command_line.h"
#include "app/i18n.h"
#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/process/exit.h"
#include "runtime/process/runtime.h"
#include "runtime/widgets/durable_screen.h"
#include "runtime/widgets/error_handler.h"

namespace {

// Where the catalogs are: share/locale beside bin/ of the running program's
// own prefix, so that an install under any prefix and an unpacked package find
// theirs; the build tree keeps its catalogs in share/locale beside the program.
std::filesystem::path catalog_directory() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  std::filesystem::path here = program.parent_path();
  if (std::filesystem::is_directory(here / "share/locale", error)) return here / "share/locale";
  return here.parent_path() / "share/locale";
}

// The user's locale for the messages and for the terminal's characters only:
// numbers, dates and collation stay the C locale's, so no output a program
// reads changes with it.
void start_translations() {
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  if (std::filesystem::path catalogs = catalog_directory(); !catalogs.empty())
    ::bindtextdomain(pedido::kTextDomain, catalogs.c_str());
  ::textdomain(pedido::kTextDomain);
}

// Puts /dev/null on each of descriptors 0-2 that is closed. Otherwise the
// first file opened (the table itself) would become standard output or
// standard error, and a report or an error message would be written into it.
bool standard_descriptors_open() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open(2) takes the lowest free descriptor, which is this one.
    if (open("/dev/null", O_RDWR) != fd) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else opens a file.
  if (!standard_descriptors_open()) return 2;
  // A file-size limit is a write error the program reports (EFBIG), never a
  // death in the middle of a write.
  std::signal(SIGXFSZ, SIG_IGN);
  // Before the terminal is set up, so that UTF-8 locales get the wide glyphs.
  start_translations();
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
