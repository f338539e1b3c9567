// Decimal text of doubles, as numeric fields store them and pictures show them:
// right-aligned in a fixed width, a fixed count of decimals, rounded half away
// from zero on the number's shortest decimal form (2.675 → 2.68 although the
// nearest double lies just below), and no sign on a negative value that rounds
// to zero. The digits are the exact decimal's (decimal.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace rt {

// `value` rounded to `decimals` places as its shortest decimal form reads.
double round_decimal(double value, int decimals);

// The text of `value` in exactly `width` positions with `decimals` decimals
// (no point when decimals is 0), or nullopt when it does not fit.
std::optional<std::string> number_text(double value, int width, int decimals);

// As number_text, but `width` asterisks when the text does not fit.
std::string number_text_or_stars(double value, int width, int decimals);

// The default display of a number without picture: its own width and decimals,
// or 10 integer positions when it has no size of its own.
std::string number_display(const Number& n);

// The value of a numeric field's text: blanks, an optional sign, digits, an
// optional point and decimals. Anything else ends the number (text that is
// not a number at all reads as 0). Never allocates; fast for the form the table
// driver writes. Every reader of decimal text as a double is this one; exactly,
// see read_decimal (decimal.h).
double parse_number(std::string_view text);

}  // namespace rt
