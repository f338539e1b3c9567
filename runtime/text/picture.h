// Pictures: the formatting templates of TRANSFORM and of input fields.
// A picture is optional function letters after "@" up to the first blank
// ("E" swaps point and comma, "Z" shows zero as blanks, in either case), then a
// template: "9" "#" "$" "*" are digit positions, "." the decimal point, ","
// a thousands mark, "x"/"X" one character of a text; anything else is copied.
#pragma once

#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace rt {

struct Picture {
  bool exchange_marks = false;  // "E"
  bool blank_zero = false;      // "Z"
  std::string mask;             // the template, without functions
};

// Splits a picture text into its functions and template.
Picture parse_picture(std::string_view picture);

// The value formatted through the picture; without picture (empty text) numbers
// show at their own size, dates in the date format, logicals as T/F.
std::string TRANSFORM(const Value& value, std::string_view picture);

// Number formatted through a parsed numeric template.
std::string format_number(double value, const Picture& picture);

}  // namespace rt
