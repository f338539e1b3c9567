// A numeric field's text as an exact count of its smallest decimal unit
// (10^-decimals): 1234.56 in a field of two decimals is 123456 units. Adding
// counts instead of doubles keeps a total exact to the last unit over any
// number of records, in any order. This is the table's per-record path, in 64
// bits; numbers of any other shape are read by read_decimal (decimal.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace rt {

// The form this driver writes, right-aligned in `width` characters: blanks, an
// optional minus, digits, and with decimals a point `decimals` places from the
// end followed by digits. False for anything else, when the caller must use
// general_units. REQUIRES: width <= 18 and 0 <= decimals < width.
bool written_form_units(const char* text, int width, int decimals, int64_t& units);

// Any text, as the table reads numbers (read_decimal: the digits it starts
// with, rounded half away from zero to the unit). False when the count does
// not fit 64 bits (numbers far wider than the driver writes, in a damaged or
// foreign file).
bool general_units(std::string_view text, int decimals, int64_t& units);

// Whether written_form_units may be asked about a field of this shape.
inline bool has_written_form(int width, int decimals) {
  return width <= 18 && decimals >= 0 && decimals < width;
}

}  // namespace rt
