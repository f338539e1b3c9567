// The text of a numeric or date field as the table driver writes it, and what
// is said of any other text: --check reports such a field, and an export
// refuses to print it, in the same words, since no value it could print would
// be the one the field holds.
#pragma once

#include <string>
#include <string_view>

#include "runtime/table/field.h"

namespace pedido::exports {

// What is wrong with the text of a field, by kind.
enum class FieldFault { kNone, kNotANumber, kDidNotFit, kNotADate };

// The kind of fault in `text` (the bytes of `field` in one record): kNone for
// a value the driver wrote, blanks included, and for a field of any other
// type than numeric and date.
FieldFault field_fault(const rt::FieldInfo& field, std::string_view text);

// Why `text` (the bytes of `field` in one record) is not what the driver
// writes: "holds '1a.b', not a number as written", "holds a value that did
// not fit" (the asterisks a data-width error leaves), "holds '20261332', not a
// date". Empty for a value the driver wrote, blanks included, and for a field
// of any other type.
std::string field_problem(const rt::FieldInfo& field, std::string_view text);

// `bytes` with what is not printable ASCII, and the backslash, as \xNN: a
// field's bytes shown in one line of a message.
std::string shown(std::string_view bytes);

}  // namespace pedido::exports
