// The units are kept with their sign; every step that could pass 2^127 is
// checked, and rounding only ever drops digits, so it cannot overflow.
#include "runtime/text/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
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
  DecimalUnits m = magnitude(x.units), kept;
  if (m <= UINT64_MAX && drop <= 19) {
    // What a double gives fits 64 bits, whose division is many times faster.
    const auto m64 = static_cast<uint64_t>(m),
               power = static_cast<uint64_t>(kPowers[static_cast<size_t>(drop)]);
    kept = m64 / power + (m64 % power >= power / 2 ? 1 : 0);
  } else {
    DecimalUnits power = kPowers[static_cast<size_t>(drop)];
    kept = m / power + (m % power >= power / 2 ? 1 : 0);
  }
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

// Writes the digits of `m` (>= 0) to end just before `end`; returns where they start.
char* digits_before(DecimalUnits m, char* end) {
  auto write = [](uint64_t n, char* p) {
    do {
      *--p = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    return p;
  };
  if (m <= UINT64_MAX) return write(static_cast<uint64_t>(m), end);
  // One wide division splits the count into two that 64 bits hold.
  constexpr uint64_t kTen19 = 10000000000000000000u;
  char* p = write(static_cast<uint64_t>(m % kTen19), end);
  while (p > end - 19) *--p = '0';
  return write(static_cast<uint64_t>(m / kTen19), p);
}

}  // namespace

std::string Decimal::text() const { return text(decimals); }

std::string Decimal::text(int places) const {
  if (places < 0) places = 0;
  const Decimal x = decimals > places ? dropped(*this, decimals - places) : *this;
  char buf[Decimal::kMaxDigits + 2];
  char* end = buf + sizeof buf;
  char* first = digits_before(magnitude(x.units), end);
  // The digits stand for units of 10^-x.decimals; zeros make up the places.
  const size_t digits = static_cast<size_t>(end - first), keep = static_cast<size_t>(places);
  const size_t own = static_cast<size_t>(x.decimals), integer = digits > own ? digits - own : 0;
  std::string out;
  out.reserve((x.units < 0 ? 1 : 0) + std::max<size_t>(integer, 1) + (keep > 0 ? keep + 1 : 0));
  if (x.units < 0) out += '-';
  if (integer == 0) {
    out += '0';
  } else {
    out.append(first, integer);
  }
  if (keep == 0) return out;
  out += '.';
  out.append(own - (digits - integer), '0');  // zeros between the point and the first digit
  out.append(first + integer, digits - integer);
  out.append(keep - own, '0');
  return out;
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
