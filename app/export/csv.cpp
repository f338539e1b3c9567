// The order as comma-separated values (RFC 4180): one header row, one row per
// item, CRLF after every row; a field is quoted when it holds a comma, a quote
// or a line break, and a quote inside it is doubled. Text is UTF-8, numbers
// have the point as decimal mark and the field's decimals, dates are ISO.
// The text is exact unless --safe-csv asks for what OWASP recommends against
// formula injection: a ' before a description a spreadsheet would take for a
// formula (one that begins with =, +, - or @; a tab or a carriage return, the
// other two beginnings OWASP names, never begins one, since the code pages
// show control bytes as pictographs).
#include <string>

#include "app/export/iso_date.h"
#include "app/export/quoting.h"
#include "app/export/writers.h"

namespace pedido::exports {

bool write_csv(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string&) {
  std::fputs("COD,DESCRICAO,PRECO,QTD,TOTAL,DATA\r\n", out);
  Item item;
  std::string row;
  while (items.next(item)) {
    row = item.cod.text();
    row += ',';
    std::string description = rt::code_page_to_utf8(options.code_page, item.descricao);
    if (options.safe_csv && !description.empty() &&
        std::string_view("=+-@").find(description[0]) != std::string_view::npos)
      description.insert(0, 1, '\'');
    row += csv_field(description);
    row += ',' + item.preco.text() + ',' + item.qtd.text() + ',' + item.total.text() + ',' +
           iso_date(item.data) + "\r\n";
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return true;
}

}  // namespace pedido::exports
