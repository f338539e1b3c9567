// --export: the reader, the format's writer, the output (standard output, or a
// file replaced only whole), and the checks that a short read or a short write
// never ends in exit code 0 nor reaches a named file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/cli/commands.h"
#include "app/cli/printable.h"
#include "app/export/export_output.h"
#include "app/pedido.h"

namespace pedido::cli {

// The messages carry names from outside, which must not act on the terminal
// nor break the one line.
void complain(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, printable(message).c_str());
}

bool finish_output(std::FILE* out) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return true;
  complain(std::string("write error: ") + std::strerror(errno != 0 ? errno : EIO));
  return false;
}

namespace {

// Whether `output` is the table's own name in the table's directory (the
// current one), where renaming the export over it would lose the order.
bool replaces_the_table(const std::string& output) {
  std::filesystem::path path(output);
  if (path.filename() != exports::kTableFile) return false;
  struct stat target_dir, table_dir;
  return stat(path.parent_path().c_str(), &target_dir) == 0 && stat(".", &table_dir) == 0 &&
         target_dir.st_dev == table_dir.st_dev && target_dir.st_ino == table_dir.st_ino;
}

}  // namespace

int run_export(const exports::Format& format, const exports::ExportOptions& options) {
  const bool to_stdout = options.output == "-";
  if (!to_stdout && replaces_the_table(options.output)) {
    complain("--output names the table itself, " + std::string(exports::kTableFile));
    return 2;
  }
  if (to_stdout && format.binary && exports::stdout_is_terminal()) {
    complain("standard output is a terminal; write the " + std::string(format.name) +
             " to a file (--output=FILE) or redirect standard output");
    return 1;
  }
  std::string error;
  std::unique_ptr<exports::ItemReader> items = exports::ItemReader::open(error, options.table_name);
  if (!items) {
    complain(error);
    return 1;
  }
  // A named file is written beside its place and renamed over it once whole.
  std::unique_ptr<exports::ExportOutput> file;
  std::FILE* out = stdout;
  if (to_stdout) {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  } else {
    file = exports::ExportOutput::create(options.output, error);
    if (!file) {
      complain(options.output + ": " + error);
      return 1;
    }
    out = file->stream();
  }
  errno = 0;
  bool written = format.write(*items, options, out, error);
  // A writer that failed has said why, a failed write included: one line for one failure.
  if (!written) complain(error);
  bool delivered = !to_stdout || (written && finish_output(stdout));
  if (!items->failure().empty()) complain(items->failure());
  bool complete = written && delivered && items->failure().empty();
  if (complete && file && !file->commit(error)) {
    complain(options.output + ": " + error);
    return 1;
  }
  return complete ? 0 : 1;
}

}  // namespace pedido::cli
