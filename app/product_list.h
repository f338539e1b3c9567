// The list of the catalogue's products that F2 opens over the grid from the
// entry form's code field.
#pragma once

#include <optional>

#include "app/catalog/catalog.h"

namespace pedido {

// Shows the products in a box over the grid, narrowed by what the user types,
// until Enter takes the highlighted one (its code is the result) or Esc closes
// the list (nullopt). `description_width` is the width of DESCRICAO. The screen
// under the box, cursor included, comes back whole.
std::optional<int> pick_product(const catalog::Catalog& products, int description_width);

}  // namespace pedido
