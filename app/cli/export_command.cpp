// --export: the reader, the format's writer, and the checks that a short read
// or a short write never ends in exit code 0.
#include <cerrno>
#include <cstring>

#include "app/cli/commands.h"

namespace pedido::cli {

void complain(const std::string& message) { std::fprintf(stderr, "pedido: %s\n", message.c_str()); }

bool finish_output(std::FILE* out) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return true;
  complain(std::string("write error: ") + std::strerror(errno != 0 ? errno : EIO));
  return false;
}

int run_export(const exports::Format& format, const exports::ExportOptions& options) {
  std::string error;
  std::unique_ptr<exports::ItemReader> items = exports::ItemReader::open(error);
  if (!items) {
    complain(error);
    return 1;
  }
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  errno = 0;
  bool written = format.write(*items, options, stdout, error);
  bool delivered = finish_output(stdout);
  if (!written) complain(error);
  if (!items->failure().empty()) complain(items->failure());
  return written && delivered && items->failure().empty() ? 0 : 1;
}

}  // namespace pedido::cli
