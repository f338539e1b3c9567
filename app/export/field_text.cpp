// The text of numeric and date fields as the table driver writes them
// (field_text.h), and the line said of any other text.
#include "app/export/field_text.h"

#include "app/i18n.h"
#include "runtime/text/date.h"

namespace pedido::exports {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The number right-aligned with a minus before a non-zero value, no leading
// zeros and exactly the field's decimals (blanks and asterisks are the
// caller's).
bool written_number(std::string_view text, int decimals) {
  size_t i = text.find_first_not_of(' ');
  bool negative = text[i] == '-';
  if (negative) ++i;
  size_t integer_start = i;
  while (i < text.size() && digit(text[i])) ++i;
  size_t integer_digits = i - integer_start;
  if (integer_digits == 0 || (integer_digits > 1 && text[integer_start] == '0')) return false;
  if (decimals > 0) {
    if (i >= text.size() || text[i] != '.') return false;
    size_t fraction_start = ++i;
    while (i < text.size() && digit(text[i])) ++i;
    if (i - fraction_start != static_cast<size_t>(decimals)) return false;
  }
  if (i != text.size()) return false;
  return !negative || text.substr(integer_start).find_first_not_of("0.") != std::string_view::npos;
}

// Eight blanks (the empty date) or YYYYMMDD of a real day.
bool written_date(std::string_view text) {
  if (text == "        ") return true;
  rt::Date d = rt::date_from_dbf(text);
  return !d.empty() && rt::date_to_dbf(d) == text;
}

}  // namespace

FieldFault field_fault(const rt::FieldInfo& field, std::string_view text) {
  if (field.type == rt::FieldType::Numeric) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return FieldFault::kNone;
    if (text.find_first_not_of('*') == std::string_view::npos) return FieldFault::kDidNotFit;
    if (!written_number(text, field.decimals)) return FieldFault::kNotANumber;
  } else if (field.type == rt::FieldType::Date && !written_date(text)) {
    return FieldFault::kNotADate;
  }
  return FieldFault::kNone;
}

std::string field_problem(const rt::FieldInfo& field, std::string_view text) {
  switch (field_fault(field, text)) {
    case FieldFault::kNone:
      break;
    case FieldFault::kDidNotFit:
      return _("holds a value that did not fit");
    case FieldFault::kNotANumber:
      // TRANSLATORS: follows a field's name: "PRECO holds '1a.b', not a number as written".
      return text_format(_("holds '%s', not a number as written"), shown(text).c_str());
    case FieldFault::kNotADate:
      return text_format(_("holds '%s', not a date"), shown(text).c_str());
  }
  return {};
}

std::string shown(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace pedido::exports
