// The writers the editor never needs live in modules of their own, shared
// objects the program opens only when an export asks for one, so that the
// editor maps none of their libraries (cairo and fontconfig for the order
// sheet, libxlsxwriter for the workbook). A module names its writer in one
// exported entry; it is built with the program and read only by the same
// build's interface, so the loader checks the interface before calling it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/export/formats.h"

namespace pedido::exports {

// Changes whenever what a writer is given (ItemReader, ExportOptions, Writer) changes.
inline constexpr int kModuleInterface = 1;

// What a module exports under the name kModuleEntry.
struct ExportModule {
  int interface;
  Writer write;
};
inline constexpr const char* kModuleEntry = "pedido_export_module";

// Where the module of `format` would be, "pedido-export-FORMAT.so", in the
// order it is looked for: beside the running program (a build tree), then in
// ../lib/pedido from its directory (an installed tree). Empty when the
// program's own path cannot be had.
std::vector<std::string> module_paths(std::string_view format);

// The writer of the module of `format`. Null with `error` set (one line) when
// no module is found, or it cannot be loaded, or it was built for another
// interface. A module once loaded stays for the life of the process.
Writer load_module_writer(std::string_view format, std::string& error);

// The writers in formats' table for the formats kept in modules: each loads
// its module, then writes as the module's writer does. A module that cannot
// be loaded is a writer's failure, with `error` saying why.
bool write_pdf_through_module(ItemReader& items, const ExportOptions& options, std::FILE* out,
                              std::string& error);
bool write_xlsx_through_module(ItemReader& items, const ExportOptions& options, std::FILE* out,
                               std::string& error);

}  // namespace pedido::exports

// Defines the entry of a module whose writer is `writer`.
#define PEDIDO_EXPORT_MODULE(writer)                \
  extern "C" __attribute__((visibility("default"))) \
  const pedido::exports::ExportModule pedido_export_module = {pedido::exports::kModuleInterface, writer};
