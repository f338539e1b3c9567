// The order as one JSON object: {"items":[{...}, ...],"total":...}, one item a
// line. Numbers are written as the exact decimal text of the field (12.50, not
// 12.5), so a reader that keeps decimals keeps the cents; the empty date is null.
#include <string>

#include "app/export/iso_date.h"
#include "app/export/quoting.h"
#include "app/export/writers.h"

namespace pedido::exports {

bool write_json(ItemReader& items, const ExportOptions& options, std::FILE* out, std::string&) {
  std::fputs("{\"items\":[", out);
  Item item;
  std::string line;
  for (bool first = true; items.next(item); first = false) {
    line = first ? "\n" : ",\n";
    line += "{\"COD\":" + item.cod.text();
    line += ",\"DESCRICAO\":" + json_string(rt::code_page_to_utf8(options.code_page, item.descricao));
    line +=
        ",\"PRECO\":" + item.preco.text() + ",\"QTD\":" + item.qtd.text() + ",\"TOTAL\":" + item.total.text();
    line +=
        ",\"DATA\":" + (item.data.empty() ? std::string("null") : "\"" + iso_date(item.data) + "\"") + "}";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  // The document stays open after a failed read: no reader takes part of an
  // order, with the total of that part, for the whole.
  if (!items.failure().empty()) return true;
  std::fprintf(out, "%s],\"total\":%s}\n", line.empty() ? "" : "\n", items.total().text().c_str());
  return true;
}

}  // namespace pedido::exports
