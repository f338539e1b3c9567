// The export writers, one file each; formats.cpp lists them by name.
#pragma once

#include "app/export/formats.h"

namespace pedido::exports {

// RFC 4180: a header row, CRLF line ends, fields quoted where needed, UTF-8.
bool write_csv(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error);

}  // namespace pedido::exports
