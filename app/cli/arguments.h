// The command line, pedido [OPTION]... [DIRECTORY], read by the GNU conventions:
// long options as --name=value or --name value (or any unambiguous prefix of
// the name), short ones as -h and clustered -hV, "--" ending the options, and
// options and the operand in any order. Parsing is pure: it neither prints
// nor touches the file system.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/formats.h"
#include "runtime/console/code_page.h"

namespace pedido::cli {

enum class Command { kEditor, kHelp, kVersion, kExport, kCheck, kRepair };

struct Arguments {
  Command command = Command::kEditor;
  std::string command_option;            // the option that chose the command, for conflicts
  std::optional<std::string> directory;  // where ITENS.dbf is; the current directory if none
  rt::CodePage code_page = rt::CodePage::k437;
  const exports::Format* format = nullptr;  // with kExport
  exports::ExportOptions exporting;         // code_page is copied in when the export runs
  std::optional<std::string> title;         // --title; the directory's name when not given
  std::string export_only_option;           // the first option given that only an export takes
  // --catalog as given: the editor's products, checked by --check; the other
  // commands ignore it.
  std::optional<std::string> catalog;
};

// One option: how it is written and what it does to the arguments.
struct Option {
  std::string_view long_name;
  char short_name;              // 0 when it has none
  std::string_view value_name;  // empty for an option without a value
  // Applies the option; returns why the value is refused, or empty.
  std::string (*apply)(Arguments& arguments, std::string_view value);
};

// Every option, in the order --help lists them.
std::span<const Option> options();

struct Parsed {
  Arguments arguments;
  std::string error;  // one line for "pedido: ...", empty when the command line is sound
};

// Reads `args` (the command line without the program's name). Stops at --help
// or --version, so that nothing after them is looked at.
Parsed parse_arguments(const std::vector<std::string_view>& args);

}  // namespace pedido::cli
