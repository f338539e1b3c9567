// Decimal text of numbers (number_text.h): fixed-width, rounded half away from
// zero on the shortest decimal form of the double.
#include "runtime/text/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "runtime/text/decimal.h"

namespace rt {

double round_decimal(double value, int decimals) {
  std::optional<Decimal> rounded = decimal_of(value, decimals);
  // Nothing to round: not a number, an infinity, or a whole number past the units.
  return rounded ? rounded->to_double() : value;
}

namespace {

// A whole number of more digits than a decimal holds (at least 10^38, in a
// field of 39 positions or more): the exact digits fixed notation gives it.
std::optional<std::string> wide_whole_text(double value, int width, int decimals) {
  char digits[320];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  std::string text(digits, end);
  if (decimals > 0) text += "." + std::string(static_cast<size_t>(decimals), '0');
  if (width <= 0 || text.size() > static_cast<size_t>(width)) return std::nullopt;
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

}  // namespace

std::optional<std::string> number_text(double value, int width, int decimals) {
  if (decimals < 0) decimals = 0;  // a damaged field descriptor must not wrap the count
  if (std::optional<Decimal> rounded = decimal_of(value, decimals))
    return fixed_text(*rounded, decimals, width);
  return std::isfinite(value) ? wide_whole_text(value, width, decimals) : std::nullopt;
}

std::string number_text_or_stars(double value, int width, int decimals) {
  if (auto text = number_text(value, width, decimals)) return *text;
  return std::string(static_cast<size_t>(width > 0 ? width : 0), '*');
}

std::string number_display(const Number& n) {
  if (n.width > 0) return number_text_or_stars(n.value, n.width, n.decimals);
  // Two decimals give 13 positions: 10, the point and the decimals. A minus sign uses one of the
  // 10.
  int width = 10 + (n.decimals > 0 ? n.decimals + 1 : 0);
  return number_text_or_stars(n.value, width, n.decimals);
}

namespace {

// Powers of ten up to 1e22 are exact as doubles, which the divisions below rely on.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// What the table driver writes: blanks, an optional minus, at most 15 digits
// with an optional point, nothing after. Read as general_number reads it, in a
// loop a field read per record can afford; false for any other text.
bool written_number(std::string_view text, double& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p == ' ') ++p;
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;
  int digits = 0, scale = 0;
  // The cast turns characters below '0' into huge values, so one comparison tests both ends. A
  // long run of digits may wrap the mantissa, but the digit limit below then rejects the text.
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
  if (p < end && *p == '.') {
    for (++p; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits, ++scale) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  if (p != end || digits == 0 || digits > 15) return false;
  // Fifteen digits stay below 2^53 and hold `scale` to 15, so both operands are exact and the
  // index is valid.
  double value = scale == 0 ? static_cast<double>(mantissa) : static_cast<double>(mantissa) / kPow10[scale];
  out = negative ? -value : value;
  return true;
}

// Any other text: the digits scan_decimal finds, read as the nearest double.
double general_number(std::string_view text) {
  DecimalSpan span = scan_decimal(text);
  const char* first = span.number.data();
  const char* last = first + span.number.size();
  double value = 0;
  if (std::from_chars(first, last, value, std::chars_format::fixed).ec == std::errc::result_out_of_range) {
    // Past the doubles: too large when a digit other than 0 comes before the point.
    auto point = std::find(first, last, '.');
    value = std::find_if(first, point, [](char c) { return c != '0'; }) != point ? HUGE_VAL : 0.0;
  }
  return span.negative ? -value : value;
}

}  // namespace

double parse_number(std::string_view text) {
  double value;
  return written_number(text, value) ? value : general_number(text);
}

}  // namespace rt
