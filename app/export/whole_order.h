// The whole order at once, for the writers that lay it out as a whole (pages
// numbered "1 de N", a workbook with a sum row): every live item, its
// description in UTF-8, and the order total.
#pragma once

#include <vector>

#include "app/export/items.h"
#include "runtime/console/code_page.h"

namespace pedido::exports {

struct WholeOrder {
  std::vector<Item> items;  // descricao in UTF-8
  Decimal total;
};

// Reads every item `reader` gives, decoding descriptions from `page`. False
// when the read stopped early (reader.failure() says why).
bool read_whole_order(ItemReader& reader, rt::CodePage page, WholeOrder& order);

}  // namespace pedido::exports
