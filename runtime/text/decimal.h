// Exact decimal numbers: a whole count of units of 10^-decimals (12.50 is 1250
// units of two decimals), with the one reader of decimal text and the one
// writer that fields, pictures, the field editor and the exports go through.
// Rounding is half away from zero on the decimal digits; what the units cannot
// hold is refused, never computed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace rt {

__extension__ typedef __int128 DecimalUnits;

struct Decimal {
  DecimalUnits units = 0;
  int decimals = 0;  // places after the point; >= 0

  // Digits the units hold whatever they are: 10^38 - 1 < 2^127.
  static constexpr int kMaxDigits = 38;

  // The value with exactly `decimals` places and a point when there are any:
  // "-12.50", "3", "0.00".
  std::string text() const;
  // The value with exactly `places` (>= 0) places: rounded half away from zero
  // when it has more, zeros after it when it has fewer.
  std::string text(int places) const;
  // The double nearest to the value.
  double to_double() const;
  bool is_zero() const { return units == 0; }

  friend bool operator==(const Decimal&, const Decimal&) = default;
};

// Decimal text as this system reads it, from the start of `text`: blanks, an
// optional sign, digits, an optional point and digits. Anything else ends the
// number; no digits at all read as 0.
struct DecimalSpan {
  bool negative = false;
  std::string_view number;  // the digits with their point, sign and blanks left out: "12.50", ".5", ""
};
DecimalSpan scan_decimal(std::string_view text);

// The number `text` starts with (scan_decimal), rounded half away from zero to
// exactly `decimals` (>= 0) places. Nullopt when its significant digits and the
// places it lacks come to more than kMaxReadDigits, two fewer than the units
// hold, so the carry of the rounding always fits.
inline constexpr int kMaxReadDigits = 36;
std::optional<Decimal> read_decimal(std::string_view text, int decimals);

// The shortest decimal form of `value` that reads back as it (the digits
// std::to_chars gives in fixed notation), rounded half away from zero to
// `decimals` places when it has more; a value that rounds to zero has no sign.
// Nullopt for infinities, NaN and whole numbers of more than kMaxDigits digits.
std::optional<Decimal> decimal_of(double value, int decimals);

// `x` at exactly `decimals` places, rounded or with zeros added; nullopt when
// the units would pass kMaxDigits.
std::optional<Decimal> rescaled(const Decimal& x, int decimals);

// The exact product, with the decimals of both; nullopt past the units.
std::optional<Decimal> product(const Decimal& a, const Decimal& b);

// The exact sum, with the larger decimals of the two; nullopt past the units.
std::optional<Decimal> sum(const Decimal& a, const Decimal& b);

// `x` with `places` places (as Decimal::text) right-aligned in exactly `width`
// positions, or nullopt when it does not fit.
std::optional<std::string> fixed_text(const Decimal& x, int places, int width);

}  // namespace rt
