// The whole order read at once (whole_order.h), for the writers that lay it
// out as a whole.
#include "app/export/whole_order.h"

namespace pedido::exports {

OrderRead read_whole_order(ItemReader& reader, rt::CodePage page, size_t most, WholeOrder& order) {
  Item item;
  while (reader.next(item)) {
    if (order.items.size() == most) return OrderRead::kTooLong;
    item.descricao = rt::code_page_to_utf8(page, item.descricao);
    order.items.push_back(item);
  }
  order.total = reader.total();
  return reader.failure().empty() ? OrderRead::kWhole : OrderRead::kReadFailed;
}

}  // namespace pedido::exports
