// The units are kept with their sign; every step that could pass 2^127 is
// checked, and rounding only ever drops digits, so it cannot overflow.
#include "runtime/text/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace rt {

namespace {

constexpr std::array<DecimalUnits, Decimal::kMaxDigits + 1> kPowers = [] {
  std::array<DecimalUnits, Decimal::kMaxDigits + 1> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

DecimalUnits magnitude(DecimalUnits units) { return units < 0 ? -units : units; }

// `x` with `drop` fewer places, rounded half away from zero. REQUIRES: drop > 0.
Decimal dropped(const Decimal& x, int drop) {
  if (drop > Decimal::kMaxDigits)
    return {0, x.decimals - drop};  // every digit is dropped, and less than half
  DecimalUnits power = kPowers[static_cast<size_t>(drop)];
  DecimalUnits m = magnitude(x.units);
  DecimalUnits kept = m / power + (m % power >= power / 2 ? 1 : 0);
  return {x.units < 0 ? -kept : kept, x.decimals - drop};
}

// `x` with `more` places of zeros, or nullopt past the units. REQUIRES: more >= 0.
std::optional<Decimal> padded(const Decimal& x, int more) {
  if (more == 0 || x.units == 0) return Decimal{x.units, x.decimals + more};
  if (more > Decimal::kMaxDigits) return std::nullopt;
  DecimalUnits units;
  if (__builtin_mul_overflow(x.units, kPowers[static_cast<size_t>(more)], &units)) return std::nullopt;
  if (magnitude(units) >= kPowers[Decimal::kMaxDigits]) return std::nullopt;
  return Decimal{units, x.decimals + more};
}

std::string digits_of(DecimalUnits m) {
  char buf[Decimal::kMaxDigits + 2];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  return std::string(p, static_cast<size_t>(buf + sizeof buf - p));
}

}  // namespace

std::string Decimal::text() const { return text(decimals); }

std::string Decimal::text(int places) const {
  if (places < 0) places = 0;
  Decimal x = decimals > places ? dropped(*this, decimals - places) : *this;
  std::string digits = digits_of(magnitude(x.units));
  const size_t keep = static_cast<size_t>(places);
  digits.append(keep - static_cast<size_t>(x.decimals), '0');
  if (digits.size() <= keep) digits.insert(0, keep + 1 - digits.size(), '0');
  if (keep > 0) digits.insert(digits.size() - keep, 1, '.');
  return x.units < 0 ? "-" + digits : digits;
}

double Decimal::to_double() const {
  // Both operands exact: the quotient is the correctly rounded value.
  constexpr DecimalUnits kExactMantissa = DecimalUnits{1} << 53;
  if (magnitude(units) < kExactMantissa && decimals <= 22)
    return static_cast<double>(units) / static_cast<double>(kPowers[static_cast<size_t>(decimals)]);
  std::string t = text();
  double value = 0;
  std::from_chars(t.data(), t.data() + t.size(), value);
  return value;
}

DecimalSpan scan_decimal(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  DecimalSpan span;
  if (i < n && (text[i] == '-' || text[i] == '+')) span.negative = text[i++] == '-';
  size_t start = i;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
  if (i < n && text[i] == '.') {
    for (++i; i < n && text[i] >= '0' && text[i] <= '9';) ++i;
  }
  span.number = text.substr(start, i - start);
  return span;
}

std::optional<Decimal> read_decimal(std::string_view text, int decimals) {
  if (decimals < 0) decimals = 0;
  DecimalSpan span = scan_decimal(text);
  DecimalUnits units = 0;
  int significant = 0, places = 0;
  bool fraction = false, round_up = false;
  for (char c : span.number) {
    if (c == '.') {
      fraction = true;
      continue;
    }
    if (fraction && places++ >= decimals) {
      // Only the first dropped digit decides: half away from zero.
      if (places == decimals + 1) round_up = c >= '5';
      continue;
    }
    if (units != 0 || c != '0') ++significant;
    if (significant > kMaxReadDigits) return std::nullopt;
    units = units * 10 + (c - '0');
  }
  const int missing = decimals - std::min(places, decimals);
  if (significant + missing > kMaxReadDigits) return std::nullopt;
  units *= kPowers[static_cast<size_t>(missing)];
  units += round_up ? 1 : 0;
  return Decimal{span.negative ? -units : units, decimals};
}

std::optional<Decimal> decimal_of(double value, int decimals) {
  if (!std::isfinite(value)) return std::nullopt;
  if (decimals < 0) decimals = 0;
  if (std::trunc(value) == value) {
    // A whole number: its own exact digits, as fixed notation writes it.
    if (std::fabs(value) >= 0x1p127) return std::nullopt;
    DecimalUnits units = static_cast<DecimalUnits>(value);
    if (magnitude(units) >= kPowers[Decimal::kMaxDigits]) return std::nullopt;
    return Decimal{units, 0};
  }
  // Below 2^52, so at most 17 significant digits: they always fit.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return std::nullopt;
  std::string_view text(buf, static_cast<size_t>(end - buf));
  size_t e = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), end, exponent);
  DecimalUnits units = 0;
  int digits = 0;
  for (char c : text.substr(0, e)) {
    if (c < '0' || c > '9') continue;
    units = units * 10 + (c - '0');
    ++digits;
  }
  if (value < 0) units = -units;
  // Not whole, so at least one of the digits stands after the point.
  Decimal x{units, digits - 1 - exponent};
  return x.decimals > decimals ? dropped(x, x.decimals - decimals) : x;
}

std::optional<Decimal> rescaled(const Decimal& x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals < x.decimals) return dropped(x, x.decimals - decimals);
  return padded(x, decimals - x.decimals);
}

std::optional<Decimal> product(const Decimal& a, const Decimal& b) {
  DecimalUnits units;
  if (__builtin_mul_overflow(a.units, b.units, &units)) return std::nullopt;
  if (magnitude(units) >= kPowers[Decimal::kMaxDigits]) return std::nullopt;
  return Decimal{units, a.decimals + b.decimals};
}

std::optional<Decimal> sum(const Decimal& a, const Decimal& b) {
  const int decimals = std::max(a.decimals, b.decimals);
  std::optional<Decimal> x = rescaled(a, decimals), y = rescaled(b, decimals);
  if (!x || !y) return std::nullopt;
  DecimalUnits units;
  if (__builtin_add_overflow(x->units, y->units, &units)) return std::nullopt;
  if (magnitude(units) >= kPowers[Decimal::kMaxDigits]) return std::nullopt;
  return Decimal{units, decimals};
}

std::optional<std::string> fixed_text(const Decimal& x, int places, int width) {
  if (width <= 0) return std::nullopt;
  std::string t = x.text(places);
  if (t.size() > static_cast<size_t>(width)) return std::nullopt;
  t.insert(0, static_cast<size_t>(width) - t.size(), ' ');
  return t;
}

}  // namespace rt
