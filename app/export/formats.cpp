// The table of export formats; formats.h says how a format is added.
#include "app/export/formats.h"

#include <array>

#include "app/export/module.h"
#include "app/export/writers.h"
#include "app/i18n.h"

namespace pedido::exports {

namespace {

// The trailing true marks pdf and xlsx as binary; the rows without it take the member's default,
// false. Listing those two opens no module: their writers load it only when called.
constexpr std::array kFormats = {
    Format{"csv", N_("comma-separated values (RFC 4180), UTF-8"), write_csv},
    Format{"json", N_("one JSON object with the items and the total, UTF-8"), write_json},
    Format{"text", N_("the order sheet as the screen shows it, for printing"), write_text},
    Format{"pdf", N_("an A4 order sheet, for the customer"), write_pdf_through_module, true},
    Format{"xlsx", N_("a spreadsheet workbook, for the accountant"), write_xlsx_through_module, true},
};

}  // namespace

std::span<const Format> formats() { return kFormats; }

// The match is exact, so "CSV" finds nothing. The pointer refers into the static table and needs
// no release.
const Format* find_format(std::string_view name) {
  for (const Format& f : kFormats) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace pedido::exports
