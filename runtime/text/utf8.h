// The rules of a UTF-8 sequence that every reader of UTF-8 text shares: how
// long a sequence its lead byte starts, and whether the code point it spells
// is a scalar value in its shortest form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt {

struct Utf8Lead {
  size_t length;  // 2 to 4; 0 for a byte that starts no sequence of several bytes
  char32_t bits;  // the code point's bits that the lead byte carries
};

constexpr Utf8Lead utf8_lead(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, byte & 0x1Fu};
  if (byte >= 0xE0 && byte <= 0xEF) return {3, byte & 0x0Fu};
  if (byte >= 0xF0 && byte <= 0xF4) return {4, byte & 0x07u};
  return {0, 0};
}

// Whether `length` bytes spelling `code_point` are valid UTF-8: not a longer
// form than needed, not a surrogate, not past U+10FFFF.
constexpr bool utf8_scalar(size_t length, char32_t code_point) {
  const bool overlong = (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
  return !overlong && !(code_point >= 0xD800 && code_point <= 0xDFFF) && code_point <= 0x10FFFF;
}

}  // namespace rt
