// Numbers and dates as a Brazilian reader writes them on paper: a decimal comma
// with a point between thousands ("1.234,56") and day/month/year dates.
#pragma once

#include <string>

#include "runtime/core/value.h"
#include "runtime/text/decimal.h"

namespace pedido::exports {

using rt::Decimal;

// `number` with its own decimals: "1.234,56", "-5,00", "999".
std::string brazilian_number(const Decimal& number);

// "R$ 1.234,56", as the order total is shown.
std::string brazilian_currency(const Decimal& amount);

// "DD/MM/YYYY"; the empty date gives the empty text.
std::string brazilian_date(rt::Date date);

}  // namespace pedido::exports
