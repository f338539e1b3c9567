// Numbers and dates as Brazilians write them (brazilian_text.h), from the
// exact decimals of the items.
#include "app/export/brazilian_text.h"

#include <cstdio>

#include "runtime/text/date.h"

namespace pedido::exports {

std::string brazilian_number(const Decimal& number) {
  std::string plain = number.text();  // "-1234.56"
  size_t digits = plain[0] == '-' ? 1 : 0;
  size_t point = plain.find('.');
  size_t units_end = point == std::string::npos ? plain.size() : point;
  std::string text = plain.substr(0, digits);
  for (size_t i = digits; i < units_end; ++i) {
    if (i > digits && (units_end - i) % 3 == 0) text += '.';
    text += plain[i];
  }
  if (point != std::string::npos) text += "," + plain.substr(point + 1);
  return text;
}

std::string brazilian_currency(const Decimal& amount) { return "R$ " + brazilian_number(amount); }

std::string brazilian_date(rt::Date date) {
  if (date.empty()) return {};
  rt::CivilDate c = rt::civil(date);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", c.day, c.month, c.year);
  return text;
}

}  // namespace pedido::exports
