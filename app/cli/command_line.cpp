#include "app/cli/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/commands.h"
#include "app/cli/order_label.h"
#include "app/i18n.h"

namespace pedido::cli {

std::optional<int> run_command_line(int argc, char** argv) {
  std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
  Parsed parsed = parse_arguments(args);
  if (!parsed.error.empty()) {
    complain(parsed.error);
    std::fputs(_("Try 'pedido --help'.\n"), stderr);
    return 2;
  }
  Arguments& a = parsed.arguments;
  if (a.command == Command::kHelp) {
    std::fputs(usage_text().c_str(), stdout);
    return finish_output(stdout) ? 0 : 1;
  }
  if (a.command == Command::kVersion) {
    std::fputs("pedido " PEDIDO_VERSION "\n", stdout);
    return finish_output(stdout) ? 0 : 1;
  }
  // A relative --output names a file where the command was given, not in DIRECTORY.
  if (a.exporting.output != "-") {
    std::error_code ignored;
    std::filesystem::path absolute = std::filesystem::absolute(a.exporting.output, ignored);
    if (!absolute.empty()) a.exporting.output = absolute.string();
  }
  // Every message afterwards names ITENS.dbf, as the editor's do.
  if (a.directory && ::chdir(a.directory->c_str()) != 0) {
    complain(*a.directory + ": " + std::strerror(errno));
    return 2;
  }
  rt::set_text_code_page(a.code_page);
  a.exporting.code_page = a.code_page;
  switch (a.command) {
    case Command::kExport:
      a.exporting.title = order_label(a.title);
      return run_export(*a.format, a.exporting);
    case Command::kCheck:
      return run_check();
    case Command::kRepair:
      return run_repair();
    default:
      return std::nullopt;
  }
}

}  // namespace pedido::cli
