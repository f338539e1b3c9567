// The commands that run without the editor; each returns the exit code and
// writes its failures to standard error as "pedido: ...".
#pragma once

#include <cstdio>
#include <string>

#include "app/export/formats.h"

namespace pedido::cli {

// The live items of ITENS.dbf in `format` on standard output: 0, or 1 when the
// table cannot be read or the output cannot be written.
int run_export(const exports::Format& format, const exports::ExportOptions& options);

// What --check and --repair are told by the command line.
struct CheckOptions {
  rt::CodePage code_page = rt::CodePage::k437;  // of the table's text
  std::string shown_name = "ITENS.dbf";         // the table as the user names it, for messages
};

// --check: one line per finding in ITENS.dbf, then the summary line. 0 when
// the table is sound, 1 when it has problems or is in use by another program,
// 2 when it cannot be read as a table.
int run_check(const CheckOptions& options);

// --repair: copies ITENS.dbf to ITENS.dbf.bak (refusing when that exists) and
// puts right what needs no guess, then checks again. 0 when the table is then
// sound, 1 when problems remain, the user may not write the table, or the
// repair was refused or failed, 2 when the file cannot be read as a table.
int run_repair(const CheckOptions& options);

// --check --catalog: one line per problem of the catalogue at `path` (named
// `name`, as the user gave it), then "NAME: N products, K problems". 0 when it
// is sound, 1 when it has problems, 2 when it cannot be read as a catalogue.
int check_catalog(const std::string& path, const std::string& name);

// The editor's catalogue: --catalog, else $PEDIDO_CATALOG, else none. Loads
// it for the editor, before the terminal is touched and before ITENS.dbf is
// opened; false, after one line "pedido: FILE:LINE: what is wrong", when it
// is not a sound catalogue.
bool load_editor_catalog(const std::string& path, const std::string& name);

// The usage text --help prints.
std::string usage_text();

// Flushes `out` and says whether everything written to it arrived; reports a
// failure as "pedido: write error: reason".
bool finish_output(std::FILE* out);

// Writes "pedido: `message`" and a line break to standard error, with the
// bytes that would act on a terminal written as \xNN (printable.h).
void complain(const std::string& message);

}  // namespace pedido::cli
