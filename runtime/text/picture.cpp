// Pictures (picture.h): the function letters and the template read, and
// TRANSFORM's formatting of numbers, texts, dates and logicals through them.
#include "runtime/text/picture.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "runtime/text/date.h"
#include "runtime/text/number_text.h"

namespace rt {

namespace {

std::string swap_marks(std::string text) {
  // Both marks change in one pass; two separate replacements would turn the first set back.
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
    // Literals beyond the end of the text are not shown: `x-x` over `abc` gives `a-c`, but over
    // `a` just `a`.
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
    // `@EZ 999` sets both flags and leaves `999`. Without a blank, everything after the at sign is
    // read as functions and the mask stays empty; unknown letters are ignored.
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

bool is_digit_position(char m) { return m == '9' || m == '#' || m == '$' || m == '*'; }

NumberTemplate number_template(std::string_view mask) {
  NumberTemplate t;
  for (char m : mask) {
    if (is_digit_position(m)) {
      ++t.positions;
      if (t.has_point) ++t.decimals;
    } else if (m == '.' && !t.has_point) {
      t.has_point = true;
    }
  }
  return t;
}

namespace {

// A number through the picture: `digits`, its text right-aligned in the
// template's digit positions and point (or stars), or without a template its
// text as it is. `zero` says whether the value is one, for "Z".
std::string laid_out(const std::string& digits, bool zero, const Picture& picture) {
  const std::string& mask = picture.mask;
  if (picture.blank_zero && zero) return std::string(mask.empty() ? digits.size() : mask.size(), ' ');
  if (mask.empty()) return picture.exchange_marks ? swap_marks(digits) : digits;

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

// The width of the digits a template takes, and without a template that of
// a number's own display with `decimals` places.
int digits_width(const NumberTemplate& t, const Picture& picture, int decimals) {
  if (picture.mask.empty()) return 10 + (decimals > 0 ? decimals + 1 : 0);
  return t.positions + (t.has_point ? 1 : 0);
}

}  // namespace

std::string format_number(double value, const Picture& picture) {
  const NumberTemplate t = number_template(picture.mask);
  return laid_out(number_text_or_stars(value, digits_width(t, picture, t.decimals), t.decimals), value == 0,
                  picture);
}

std::string format_number(const Decimal& value, const Picture& picture) {
  const NumberTemplate t = number_template(picture.mask);
  const int decimals = picture.mask.empty() ? value.decimals : t.decimals;
  const int width = digits_width(t, picture, decimals);
  std::optional<std::string> digits = fixed_text(value, decimals, width);
  return laid_out(digits ? *digits : std::string(static_cast<size_t>(width), '*'), value.is_zero(), picture);
}

std::string grouped_number(const Decimal& value, bool exchange_marks) {
  std::string plain = value.text();
  const size_t sign = value.units < 0 ? 1 : 0;
  const size_t integer = std::min(plain.find('.'), plain.size()) - sign;
  std::string mask(sign, '9');  // the minus takes a digit position of its own
  for (size_t i = 0; i < integer; ++i) {
    if (i > 0 && (integer - i) % 3 == 0) mask += ',';
    mask += '9';
  }
  if (value.decimals > 0) mask += '.' + std::string(static_cast<size_t>(value.decimals), '9');
  return format_number(value, Picture{exchange_marks, false, mask});
}

std::string TRANSFORM(const Value& value, std::string_view picture_text) {
  Picture picture = parse_picture(picture_text);
  switch (value.type()) {
    case Value::Type::kNumber:
      // Without a template, at the number's own size.
      if (picture.mask.empty()) return laid_out(number_display(value.number()), value.num() == 0, picture);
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
