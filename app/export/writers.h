// The export writers, one file each; formats.cpp lists them by name.
#pragma once

#include "app/export/formats.h"

namespace pedido::exports {

// RFC 4180: a header row, CRLF line ends, fields quoted where needed, UTF-8.
bool write_csv(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error);

// {"items":[...],"total":...}: numbers as exact decimal text, UTF-8, null for the empty date.
bool write_json(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error);

// The printable order sheet: the grid's columns and pictures, its rules, the
// total as the screen shows it; at most 80 columns, in the locale's charset.
bool write_text(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error);

// An A4 order sheet (PDF) for the customer, with the order's label, the date,
// numbers as Brazilians write them and the order total.
bool write_pdf(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error);

// A workbook (xlsx) for the accountant: typed cells, line totals as formulas, a sum row.
bool write_xlsx(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string& error);

}  // namespace pedido::exports
