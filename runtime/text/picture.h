// Pictures: the formatting templates of TRANSFORM and of input fields.
// A picture is optional function letters after "@" up to the first blank
// ("E" swaps point and comma, "Z" shows zero as blanks, in either case), then a
// template: "9" "#" "$" "*" are digit positions, "." the decimal point, ","
// a thousands mark, "x"/"X" one character of a text; anything else is copied.
#pragma once

#include <string>
#include <string_view>

#include "runtime/core/value.h"
#include "runtime/text/decimal.h"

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

// Whether a template character stands for a digit: "9" "#" "$" "*".
bool is_digit_position(char m);

// What a numeric template holds: its digit positions, how many of them come
// after its first point, and whether it has one.
struct NumberTemplate {
  int positions = 0;
  int decimals = 0;
  bool has_point = false;
};
NumberTemplate number_template(std::string_view mask);

// A number formatted through a parsed numeric template, rounded half away from
// zero to the template's decimals; asterisks where it does not fit. Without a
// template, in 10 integer positions and its own decimals.
std::string format_number(double value, const Picture& picture);
std::string format_number(const Decimal& value, const Picture& picture);

// `value` with all its digits and decimals and a thousands mark between every
// three integer digits, as a template of its own size shows it: "-1,234.56",
// or "-1.234,56" with the marks exchanged.
std::string grouped_number(const Decimal& value, bool exchange_marks);

}  // namespace rt
