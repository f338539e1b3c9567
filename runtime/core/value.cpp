// Value (value.h): the dynamically typed item, its kinds and comparisons, and
// the arrays it may hold.
#include "runtime/core/value.h"

namespace rt {

Array make_array(std::vector<Value> elements) {
  return std::make_shared<std::vector<Value>>(std::move(elements));
}

std::string_view type_name(Value::Type t) {
  switch (t) {
    case Value::Type::kNil:
      return "NIL";
    case Value::Type::kLogical:
      return "logical";
    case Value::Type::kNumber:
      return "number";
    case Value::Type::kText:
      return "text";
    case Value::Type::kDate:
      return "date";
    case Value::Type::kArray:
      return "array";
  }
  return "?";
}

}  // namespace rt
