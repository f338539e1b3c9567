// The export formats by name, and what every writer is given.
//
// Adding a format: write its writer in a file of its own beside csv.cpp (a
// function with the Writer signature, declared in writers.h), add one line to
// kFormats in formats.cpp, and its name to doc/pedido.1 and to the bash
// completion (data/bash-completion/pedido). The option parser and --help
// take the names from the table.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "app/export/items.h"
#include "runtime/console/code_page.h"

namespace pedido::exports {

// What the command line says about an export beyond its format.
struct ExportOptions {
  rt::CodePage code_page = rt::CodePage::k437;  // of the table's text
  std::string output = "-";  // the file to write, replaced only whole; "-" is standard output
  std::string title;         // the order's label on a sheet (UTF-8): --title, else the directory's name
  std::string table_name = "ITENS.dbf";  // the table as the user names it, for messages
  bool safe_csv = false;                 // --safe-csv: no CSV cell a spreadsheet takes for a formula
};

// Writes every item `items` gives to `out`. Returns false with `error` set (one
// line) when the writer itself cannot go on, a failed write it saw included; a
// failed read shows in items.failure() and a write failure it did not report in
// ferror(out), which the caller checks. After a failed read a writer writes
// nothing that ends its document (a closing bracket, a total): what it wrote
// may stop midway, never look whole.
using Writer = bool (*)(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error);

struct Format {
  std::string_view name;     // as --export names it
  std::string_view summary;  // for --help, in English (marked for translation)
  Writer write;
  bool binary = false;  // never written to a terminal
};

// Every format, in the order --help lists them.
std::span<const Format> formats();

// The format called `name`, or null.
const Format* find_format(std::string_view name);

}  // namespace pedido::exports
