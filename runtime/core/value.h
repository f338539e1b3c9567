// Value: the dynamically typed item the runtime and the application pass around.
// A number carries the display size it was born with (a numeric field's width and
// decimals), text is a string of bytes (code page 437 on screen), and an array is
// shared by reference, as arrays are in the language the application is written in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rt {

// A calendar day as a Julian day number; 0 is the empty date.
struct Date {
  int32_t julian = 0;
  bool empty() const { return julian == 0; }
  friend bool operator==(Date, Date) = default;
};

// A number and its display size. width 0 means "no size of its own": shown with
// the default size (10 integer positions, decimals as given).
struct Number {
  double value = 0;
  int width = 0;
  int decimals = 0;
};

class Value;
using Array = std::shared_ptr<std::vector<Value>>;

class Value {
 public:
  enum class Type { kNil, kLogical, kNumber, kText, kDate, kArray };

  Value() = default;
  Value(bool b) : data_(b) {}
  Value(int n) : data_(Number{static_cast<double>(n), 0, 0}) {}
  Value(double d) : data_(Number{d, 0, 0}) {}
  Value(Number n) : data_(n) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Date d) : data_(d) {}
  Value(Array a) : data_(std::move(a)) {}

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_nil() const { return type() == Type::kNil; }
  bool is_logical() const { return type() == Type::kLogical; }
  bool is_number() const { return type() == Type::kNumber; }
  bool is_text() const { return type() == Type::kText; }
  bool is_date() const { return type() == Type::kDate; }
  bool is_array() const { return type() == Type::kArray; }

  // REQUIRES: the value has the type asked for (a mismatch throws std::bad_variant_access).
  bool logical() const { return std::get<bool>(data_); }
  const Number& number() const { return std::get<Number>(data_); }
  double num() const { return std::get<Number>(data_).value; }
  const std::string& text() const { return std::get<std::string>(data_); }
  Date date() const { return std::get<Date>(data_); }
  const Array& array() const { return std::get<Array>(data_); }

 private:
  std::variant<std::monostate, bool, Number, std::string, Date, Array> data_;
};

// A new array holding the given elements.
Array make_array(std::vector<Value> elements = {});

// The size of an array (LEN of an array).
inline size_t length(const Array& a) { return a ? a->size() : 0; }

// A readable name of the value's type, for error messages.
std::string_view type_name(Value::Type t);

}  // namespace rt
