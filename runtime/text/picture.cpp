// Pictures (picture.h): the function letters and the template read, and
// TRANSFORM's formatting of numbers, texts, dates and logicals through them.
#include "runtime/text/picture.h"

#include <cctype>

#include "runtime/text/date.h"
#include "runtime/text/number_text.h"

namespace rt {

namespace {

bool is_digit_position(char m) { return m == '9' || m == '#' || m == '$' || m == '*'; }

std::string swap_marks(std::string text) {
  for (char& c : text) c = c == '.' ? ',' : c == ',' ? '.' : c;
  return text;
}

// The template is laid over the text from its first character and ends with
// it: a text shorter than the template gives a shorter result (twenty "x" show
// an 18-character text in 18 positions).
std::string format_text(const std::string& text, const Picture& picture) {
  if (picture.mask.empty()) return text;
  std::string out;
  size_t k = 0;
  for (char m : picture.mask) {
    if (k >= text.size()) break;
    switch (m) {
      case 'x':
      case 'X':
      case '9':
      case '#':
      case 'A':
      case 'a':
      case 'N':
      case 'n':
      case 'L':
      case 'l':
      case 'Y':
      case 'y':
        out += text[k];
        ++k;
        break;
      case '!': {
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
        ++k;
        break;
      }
      default:
        out += m;
        ++k;  // a literal stands in for the character it covers
    }
  }
  return out;
}

}  // namespace

Picture parse_picture(std::string_view picture) {
  Picture p;
  if (!picture.empty() && picture[0] == '@') {
    size_t end = picture.find(' ');
    std::string_view functions = picture.substr(1, end == std::string_view::npos ? picture.npos : end - 1);
    for (char f : functions) {
      char up = static_cast<char>(std::toupper(static_cast<unsigned char>(f)));
      if (up == 'E') p.exchange_marks = true;
      if (up == 'Z') p.blank_zero = true;
    }
    p.mask = end == std::string_view::npos ? std::string() : std::string(picture.substr(end + 1));
  } else {
    p.mask = std::string(picture);
  }
  return p;
}

std::string format_number(double value, const Picture& picture) {
  const std::string& mask = picture.mask;
  if (mask.empty()) {
    std::string text = number_display(Number{value, 0, 0});
    if (picture.blank_zero && value == 0) return std::string(text.size(), ' ');
    return picture.exchange_marks ? swap_marks(text) : text;
  }
  if (picture.blank_zero && value == 0) return std::string(mask.size(), ' ');

  int positions = 0, decimals = 0;
  bool has_point = false;
  for (char m : mask) {
    if (is_digit_position(m)) {
      ++positions;
      if (has_point) ++decimals;
    } else if (m == '.' && !has_point) {
      has_point = true;
    }
  }
  std::string digits = number_text_or_stars(value, positions + (has_point ? 1 : 0), decimals);

  std::string out;
  out.reserve(mask.size());
  size_t k = 0;
  bool point_seen = false;
  for (size_t i = 0; i < mask.size(); ++i) {
    char m = mask[i];
    if (is_digit_position(m)) {
      char c = k < digits.size() ? digits[k] : ' ';
      ++k;
      if (c == ' ' && (m == '$' || m == '*')) c = m;
      out += c;
    } else if (m == '.' && !point_seen) {
      point_seen = true;
      ++k;
      out += picture.exchange_marks ? ',' : '.';
    } else if (m == ',') {
      char before = out.empty() ? ' ' : out.back();
      if (std::isdigit(static_cast<unsigned char>(before))) {
        out += picture.exchange_marks ? '.' : ',';
      } else if (before == '-') {
        // The minus sign moves right into the mark's place.
        out.back() = out.size() >= 2 && mask[i - 2] != '$' ? out[out.size() - 2] : ' ';
        out += '-';
      } else {
        out += before;
      }
    } else {
      out += m;
    }
  }
  return out;
}

std::string TRANSFORM(const Value& value, std::string_view picture_text) {
  Picture picture = parse_picture(picture_text);
  switch (value.type()) {
    case Value::Type::kNumber:
      if (picture.mask.empty() && !picture.exchange_marks && !picture.blank_zero)
        return number_display(value.number());
      if (picture.mask.empty()) {
        std::string text = number_display(value.number());
        if (picture.blank_zero && value.num() == 0) return std::string(text.size(), ' ');
        return picture.exchange_marks ? swap_marks(text) : text;
      }
      return format_number(value.num(), picture);
    case Value::Type::kText:
      return format_text(value.text(), picture);
    case Value::Type::kDate: {
      if (picture.blank_zero && value.date().empty()) return std::string(DTOC(value.date()).size(), ' ');
      return DTOC(value.date());
    }
    case Value::Type::kLogical:
      return value.logical() ? "T" : "F";
    default:
      return {};
  }
}

}  // namespace rt
