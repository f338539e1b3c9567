// The command line's dispatch (command_line.h): the parsed arguments decide
// between help, the version, a command that runs without the editor, or the editor.
#include "app/cli/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/commands.h"
#include "app/cli/order_label.h"
#include "app/export/items.h"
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
  // The catalogue, too: --catalog, or for the editor alone $PEDIDO_CATALOG.
  std::optional<std::string> catalog_name = a.catalog;
  if (!catalog_name && a.command == Command::kEditor) {
    const char* from_environment = std::getenv("PEDIDO_CATALOG");
    if (from_environment && *from_environment) catalog_name = from_environment;
  }
  std::string catalog_path;
  if (catalog_name) {
    std::error_code ignored;
    catalog_path = std::filesystem::absolute(*catalog_name, ignored).string();
    if (catalog_path.empty()) catalog_path = *catalog_name;
  }
  // Every message afterwards names ITENS.dbf, as the editor's do.
  if (a.directory && ::chdir(a.directory->c_str()) != 0) {
    complain(*a.directory + ": " + std::strerror(errno));
    return 2;
  }
  rt::set_text_code_page(a.code_page);
  a.exporting.code_page = a.code_page;
  // ... but where the file itself cannot be had, its place as the user gave it.
  const std::string shown_name = a.directory
                                     ? (std::filesystem::path(*a.directory) / exports::kTableFile).string()
                                     : std::string(exports::kTableFile);
  a.exporting.table_name = shown_name;
  const CheckOptions checking{a.code_page, shown_name};
  // Memory that runs out is a failure like any other: reported, with what
  // the command made cleared away as the stack unwinds.
  try {
    switch (a.command) {
      case Command::kExport:
        a.exporting.title = order_label(a.title);
        return run_export(*a.format, a.exporting);
      case Command::kCheck: {
        int status = run_check(checking);
        if (catalog_name) status = std::max(status, check_catalog(catalog_path, *catalog_name));
        return status;
      }
      case Command::kRepair:
        return run_repair(checking);
      default:
        if (catalog_name && !load_editor_catalog(catalog_path, *catalog_name)) return 2;
        return std::nullopt;
    }
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    complain(_("out of memory"));
    return a.command == Command::kCheck ? 2 : 1;
  }
}

}  // namespace pedido::cli
