// The whole order read at once (whole_order.h), for the writers that lay it
// out as a whole.
#include "app/export/whole_order.h"

namespace pedido::exports {

bool read_whole_order(ItemReader& reader, rt::CodePage page, WholeOrder& order) {
  Item item;
  while (reader.next(item)) {
    item.descricao = rt::code_page_to_utf8(page, item.descricao);
    order.items.push_back(item);
  }
  order.total = reader.total();
  return reader.failure().empty();
}

}  // namespace pedido::exports
