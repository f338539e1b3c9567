// CSV fields and JSON strings (quoting.h): each reader's quoting rules in one place.
#include "app/export/quoting.h"

namespace pedido::exports {

std::string csv_field(std::string_view text) {
  // Text with none of the four, empty text included, goes out unquoted.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // The extra quote goes before the one copied below: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string json_string(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Where char is signed, bytes of multibyte UTF-8 characters would be negative and pass the
    // test for control characters below.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace pedido::exports
