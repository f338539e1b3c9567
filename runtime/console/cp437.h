// Code page 437: the character set of the screen buffer. Every byte 0..255 is a
// glyph (0x01-0x1F and 0x7F are pictographs, not controls), so text from a table
// can be shown as it is and never acts on the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// The Unicode code point that shows `byte`; 0x00 shows as a blank (U+0020),
// 0xFF as a no-break space (U+00A0).
char32_t cp437_to_unicode(uint8_t byte);

// A printable ASCII character (0x20-0x7E) that stands for `byte` on terminals
// without Unicode: frame lines as + - | =, blocks as #, accented letters as
// their base letter.
char cp437_to_ascii(uint8_t byte);

// The byte whose glyph is `code_point`, if any (0x20 gives 0x20, not 0x00).
std::optional<uint8_t> cp437_from_unicode(char32_t code_point);

// `bytes` as UTF-8 text, one glyph per byte.
std::string cp437_to_utf8(std::string_view bytes);

// `code_point` encoded as UTF-8 (REQUIRES: a valid scalar value).
std::string utf8_encode(char32_t code_point);

}  // namespace rt
