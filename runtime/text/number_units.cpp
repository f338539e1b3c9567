// A numeric field's text as an exact count of its smallest unit
// (number_units.h): the written form digit by digit, any other text through
// the exact decimal's reader.
#include "runtime/text/number_units.h"

#include <limits>
#include <optional>

#include "runtime/text/decimal.h"

namespace rt {

bool written_form_units(const char* p, int width, int decimals, int64_t& out) {
  const char* end = p + width;
  // The point's place is computed, not searched: in width 8 with two decimals it must be at index
  // 5, so two blanks and -12.50 give -1250.
  const char* point = decimals > 0 ? end - decimals - 1 : end;
  if (decimals > 0 && *point != '.') return false;
  while (p < point && *p == ' ') ++p;
  bool negative = p < point && *p == '-';
  p += negative;
  int64_t units = 0;
  for (; p < point; ++p) {
    unsigned d = static_cast<unsigned>(*p - '0');
    if (d > 9) return false;
    units = units * 10 + d;
  }
  for (p = point + (decimals > 0); p < end; ++p) {
    unsigned d = static_cast<unsigned>(*p - '0');
    if (d > 9) return false;
    units = units * 10 + d;
  }
  out = negative ? -units : units;
  return true;
}

bool general_units(std::string_view text, int decimals, int64_t& out) {
  std::optional<Decimal> number = read_decimal(text, decimals);
  if (!number || number->units > std::numeric_limits<int64_t>::max() ||
      number->units < -std::numeric_limits<int64_t>::max())
    return false;
  out = static_cast<int64_t>(number->units);
  return true;
}

}  // namespace rt
