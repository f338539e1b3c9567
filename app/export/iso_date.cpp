// Dates as the exports write them (iso_date.h): YYYY-MM-DD, empty for the empty date.
#include "app/export/iso_date.h"

#include <cstdio>

#include "runtime/text/date.h"

namespace pedido::exports {

std::string iso_date(rt::Date date) {
  if (date.empty()) return "";
  rt::CivilDate c = rt::civil(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
  return text;
}

}  // namespace pedido::exports
