// Names from outside made safe for a message line (printable.h): every byte
// that would act on a terminal or break the line written as \xNN.
#include "app/cli/printable.h"

#include <cstdint>

#include "runtime/text/utf8.h"

namespace pedido::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s` that encodes
// a character from U+00A0 on, or 0 (a C1 control, an overlong form, a
// surrogate or a broken sequence); the character goes to `code_point`.
size_t printable_sequence(std::string_view s, char32_t& code_point) {
  const auto [length, bits] = rt::utf8_lead(static_cast<uint8_t>(s[0]));
  if (length == 0 || s.size() < length) return 0;
  code_point = bits;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(s[i]);
    if ((byte & 0xC0) != 0x80) return 0;
    code_point = code_point << 6 | (byte & 0x3F);
  }
  // U+0080 to U+009F are the C1 controls, which act on a terminal.
  return rt::utf8_scalar(length, code_point) && code_point >= 0xA0 ? length : 0;
}

// The characters that reorder the text around them (the Unicode bidirectional
// controls): shown raw, they make a message read otherwise than it is written.
bool reorders_text(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string printable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += bytes[i++];
    } else if (size_t n = b >= 0x80 ? printable_sequence(bytes.substr(i), code_point) : 0; n > 0) {
      if (reorders_text(code_point)) {
        static constexpr char kUpperHex[] = "0123456789ABCDEF";
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) out += kUpperHex[(code_point >> shift) & 15];
      } else {
        out.append(bytes.substr(i, n));
      }
      i += n;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++i;
    }
  }
  return out;
}

}  // namespace pedido::cli
