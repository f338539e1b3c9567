// A numeric field's text as an exact count of its smallest unit
// (number_units.h), and the rounding of a number to such a count.
#include "runtime/text/number_units.h"

#include <algorithm>
#include <cmath>

#include "runtime/text/number_text.h"

namespace rt {

namespace {

constexpr int64_t kPow10[] = {1,           10,           100,           1000,          10000,
                              100000,      1000000,      10000000,      100000000,     1000000000,
                              10000000000, 100000000000, 1000000000000, 10000000000000};

constexpr int kMaxWideDigits = 36;  // well inside the 38 digits of 128 bits

WideUnits wide_power_of_ten(int n) {
  WideUnits p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

bool written_form_units(const char* p, int width, int decimals, int64_t& out) {
  const char* end = p + width;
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
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p == ' ') ++p;
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  int64_t units = 0;
  int digits = 0, fraction = -1;
  for (; p < end; ++p) {
    unsigned d = static_cast<unsigned>(*p - '0');
    if (d < 10) {
      if (++digits > 18) break;  // past what 64 bits hold: read as a double
      units = units * 10 + d;
      if (fraction >= 0) ++fraction;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (fraction < 0) fraction = 0;
  if (p == end && fraction <= decimals && decimals <= 13 && digits + decimals - fraction <= 18) {
    units *= kPow10[decimals - fraction];
    out = negative ? -units : units;
    return true;
  }
  double scaled = parse_number(text) * std::pow(10.0, decimals);
  if (!(std::fabs(scaled) < 9.2e18)) return false;
  out = std::llround(scaled);
  return true;
}

bool rounded_units(std::string_view text, int decimals, WideUnits& out) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  WideUnits units = 0;
  int significant = 0, places = 0;
  bool round_up = false;
  auto take = [&](char c, bool fraction) {
    if (fraction) {
      if (places > decimals) return;
      // Only the first dropped digit decides: half away from zero.
      if (places++ == decimals) {
        round_up = c >= '5';
        return;
      }
    }
    if (units != 0 || c != '0') ++significant;
    if (significant <= kMaxWideDigits) units = units * 10 + (c - '0');
  };
  while (i < n && text[i] >= '0' && text[i] <= '9') take(text[i++], false);
  if (i < n && text[i] == '.') {
    for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i) take(text[i], true);
  }
  const int missing_places = decimals - std::min(places, decimals);
  if (significant + missing_places > kMaxWideDigits) return false;
  units = units * wide_power_of_ten(missing_places) + (round_up ? 1 : 0);
  out = negative && units != 0 ? -units : units;
  return true;
}

}  // namespace rt
