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

enum class OrderRead { kWhole, kReadFailed, kTooLong };

// Reads every item `reader` gives, decoding descriptions from `page`, but
// stops at the first item past `most`, so a writer's memory is bounded by
// what it can lay out: kTooLong then. kReadFailed when the read stopped early
// (reader.failure() says why).
OrderRead read_whole_order(ItemReader& reader, rt::CodePage page, size_t most, WholeOrder& order);

}  // namespace pedido::exports
