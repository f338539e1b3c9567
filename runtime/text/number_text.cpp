// Decimal text of numbers (number_text.h): fixed-width, rounded half away from
// zero on the shortest decimal form of the double.
#include "runtime/text/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

namespace rt {

namespace {

// The shortest fixed-notation text that reads back as `magnitude` (>= 0), split
// into integer digits and fraction digits.
void shortest_digits(double magnitude, std::string& integer, std::string& fraction) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed);
  std::string_view text(buf, ec == std::errc() ? static_cast<size_t>(end - buf) : 0);
  size_t point = text.find('.');
  integer = std::string(text.substr(0, point));
  fraction = point == std::string_view::npos ? std::string() : std::string(text.substr(point + 1));
  if (integer.empty()) integer = "0";
}

// Rounds the decimal digits integer.fraction to `decimals` places, half away from zero.
void round_digits(std::string& integer, std::string& fraction, int decimals) {
  size_t keep = static_cast<size_t>(decimals);
  if (fraction.size() <= keep) {
    fraction.append(keep - fraction.size(), '0');
    return;
  }
  bool round_up = fraction[keep] >= '5';
  fraction.resize(keep);
  if (!round_up) return;
  std::string digits = integer + fraction;
  size_t i = digits.size();
  while (i > 0) {
    --i;
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      break;
    }
    if (i == 0) digits.insert(digits.begin(), '1');
  }
  integer = digits.substr(0, digits.size() - keep);
  fraction = digits.substr(digits.size() - keep);
}

std::string rounded_text(double value, int decimals, bool& negative) {
  if (decimals < 0) decimals = 0;  // a damaged field descriptor must not wrap the count
  std::string integer, fraction;
  negative = std::signbit(value);
  shortest_digits(std::fabs(value), integer, fraction);
  round_digits(integer, fraction, decimals);
  size_t first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? "0" : integer.substr(first);
  bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
  if (zero) negative = false;
  return decimals > 0 ? integer + "." + fraction : integer;
}

}  // namespace

double round_decimal(double value, int decimals) {
  if (!std::isfinite(value)) return value;
  bool negative = false;
  std::string text = rounded_text(value, decimals, negative);
  double magnitude = 0;
  std::from_chars(text.data(), text.data() + text.size(), magnitude);
  return negative ? -magnitude : magnitude;
}

std::optional<std::string> number_text(double value, int width, int decimals) {
  if (!std::isfinite(value) || width <= 0) return std::nullopt;
  bool negative = false;
  std::string text = rounded_text(value, decimals, negative);
  if (negative) text.insert(text.begin(), '-');
  if (static_cast<int>(text.size()) > width) return std::nullopt;
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string number_text_or_stars(double value, int width, int decimals) {
  if (auto text = number_text(value, width, decimals)) return *text;
  return std::string(static_cast<size_t>(width > 0 ? width : 0), '*');
}

std::string number_display(const Number& n) {
  if (n.width > 0) return number_text_or_stars(n.value, n.width, n.decimals);
  int width = 10 + (n.decimals > 0 ? n.decimals + 1 : 0);
  return number_text_or_stars(n.value, width, n.decimals);
}

namespace {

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
  for (; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits)
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
  if (p < end && *p == '.') {
    for (++p; p < end && static_cast<unsigned>(*p - '0') < 10; ++p, ++digits, ++scale) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  if (p != end || digits == 0 || digits > 15) return false;
  double value = scale == 0 ? static_cast<double>(mantissa) : static_cast<double>(mantissa) / kPow10[scale];
  out = negative ? -value : value;
  return true;
}

double general_number(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint64_t mantissa = 0;
  int digits = 0, scale = 0;
  double big = 0;  // used only when the mantissa would overflow
  bool overflow = false;
  auto take = [&](char c) {
    if (!overflow && digits < 19) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (mantissa != 0) ++digits;
    } else {
      if (!overflow) big = static_cast<double>(mantissa);
      overflow = true;
      big = big * 10 + (c - '0');
    }
  };
  while (i < n && text[i] >= '0' && text[i] <= '9') take(text[i++]);
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      take(text[i++]);
      ++scale;
    }
  }
  double value;
  if (!overflow && mantissa < (uint64_t{1} << 53) && scale <= 22) {
    // Both operands are exact, so the quotient is the correctly rounded value.
    value = static_cast<double>(mantissa) / kPow10[scale];
  } else {
    value = (overflow ? big : static_cast<double>(mantissa)) / std::pow(10.0, scale);
  }
  return negative ? -value : value;
}

}  // namespace

double parse_number(std::string_view text) {
  double value;
  return written_number(text, value) ? value : general_number(text);
}

}  // namespace rt
