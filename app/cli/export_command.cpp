// --export: the reader, the format's writer, the output (standard output, a
// file replaced only whole, or a device or FIFO written into), and the checks that a short read or a short
// write never ends in exit code 0 nor reaches a named file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/cli/commands.h"
#include "app/cli/printable.h"
#include "app/export/export_output.h"
#include "app/i18n.h"
#include "app/pedido.h"

namespace pedido::cli {

// The messages carry names from outside, which must not act on the terminal
// nor break the one line.
void complain(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgramName, printable(message).c_str());
}

bool finish_output(std::FILE* out) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return true;
  complain(text_format(_("write error: %s"), std::strerror(errno != 0 ? errno : EIO)));
  return false;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `output` is the table's own name in the table's directory (the
// current one), or leads to the table by a link, where the export written
// over it would lose the order.
bool replaces_the_table(const std::string& output) {
  std::filesystem::path path(output);
  struct stat target, table;
  if (stat(output.c_str(), &target) == 0 && stat(std::string(exports::kTableFile).c_str(), &table) == 0 &&
      same_file(target, table))
    return true;
  if (path.filename() != exports::kTableFile) return false;
  struct stat target_dir, table_dir;
  return stat(path.parent_path().c_str(), &target_dir) == 0 && stat(".", &table_dir) == 0 &&
         same_file(target_dir, table_dir);
}

}  // namespace

int run_export(const exports::Format& format, const exports::ExportOptions& options) {
  const bool to_stdout = options.output == "-";
  if (!to_stdout && replaces_the_table(options.output)) {
    complain(text_format(_("--output names the table itself, %s"), std::string(exports::kTableFile).c_str()));
    return 2;
  }
  if (to_stdout && format.binary && exports::stdout_is_terminal()) {
    complain(
        text_format(_("standard output is a terminal; write the %s to a file (--output=FILE) or redirect "
                      "standard output"),
                    std::string(format.name).c_str()));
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
    if (format.binary && file->is_terminal()) {
      complain(text_format(_("%s is a terminal; write the %s to a file"), options.output.c_str(),
                           std::string(format.name).c_str()));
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
