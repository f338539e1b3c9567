// A numeric field's text as an exact count of its smallest decimal unit
// (10^-decimals): 1234.56 in a field of two decimals is 123456 units. Adding
// counts instead of doubles keeps a total exact to the last unit over any
// number of records, in any order.
#pragma once

#include <cstdint>
#include <string_view>

namespace rt {

// The form this driver writes, right-aligned in `width` characters: blanks, an
// optional minus, digits, and with decimals a point `decimals` places from the
// end followed by digits. False for anything else, when the caller must use
// general_units. REQUIRES: width <= 18 and 0 <= decimals < width.
bool written_form_units(const char* text, int width, int decimals, int64_t& units);

// Any text, as the table reads numbers: the written form digit by digit, and
// whatever else (fewer decimals, no point, garbage) through the double reading,
// rounded to the unit. False when the count does not fit 64 bits (numbers far
// wider than the driver writes, in a damaged or foreign file).
bool general_units(std::string_view text, int decimals, int64_t& units);

// Exact units beyond 64 bits, for numbers of any width a file may hold.
__extension__ typedef __int128 WideUnits;

// Any text, as parse_number reads it (blanks, a sign, digits, a point,
// decimals; anything else ends the number, no digits read as 0), rounded half
// away from zero to `decimals` places. False when the count has more than 36
// significant digits.
bool rounded_units(std::string_view text, int decimals, WideUnits& units);

// Whether written_form_units may be asked about a field of this shape.
inline bool has_written_form(int width, int decimals) {
  return width <= 18 && decimals >= 0 && decimals < width;
}

}  // namespace rt
