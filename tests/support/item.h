// One record of the order's items table (COD N 4, DESCRICAO C 20, PRECO N 9.2,
// QTD N 3, DATA D 8) as the tests put it into a file and read it back, through
// the driver, off the screen or through a third-party reader.
#pragma once

#include <string>

#include "runtime/core/value.h"

namespace testsupport {

struct Item {
  double cod = 0;
  std::string descricao;  // as the reader at hand gives it (with or without trailing blanks)
  double preco = 0;
  double qtd = 0;
  rt::Date data;  // the empty date for blanks
  bool deleted = false;
  friend bool operator==(const Item&, const Item&) = default;
};

}  // namespace testsupport
