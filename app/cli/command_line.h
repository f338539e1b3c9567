// What the program does with its command line, before anything else runs (the
// terminal included): help, the version, the directory to work in, and the
// commands that run without the editor.
#pragma once

#include <optional>

namespace pedido::cli {

// Reads the command line and carries out what needs no editor. Returns the exit
// code when the program is done: 0 after --help and --version, 2 after a usage
// error or a DIRECTORY that cannot be entered, the command's own code after
// --export, --check and --repair. Returns nullopt when the editor is to start;
// the current directory is then DIRECTORY and the table's code page is set.
std::optional<int> run_command_line(int argc, char** argv);

}  // namespace pedido::cli
