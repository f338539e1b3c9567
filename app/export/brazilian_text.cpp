// Numbers and dates as Brazilians write them (brazilian_text.h), from the
// exact decimals of the items.
#include "app/export/brazilian_text.h"

#include <cstdio>

#include "runtime/text/date.h"
#include "runtime/text/picture.h"

namespace pedido::exports {

std::string brazilian_number(const Decimal& number) { return rt::grouped_number(number, true); }

std::string brazilian_currency(const Decimal& amount) { return "R$ " + brazilian_number(amount); }

std::string brazilian_date(rt::Date date) {
  if (date.empty()) return {};
  rt::CivilDate c = rt::civil(date);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", c.day, c.month, c.year);
  return text;
}

}  // namespace pedido::exports
