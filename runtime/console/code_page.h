// The code page of a table's text: which character each byte of a description
// stands for. The screen's own glyphs (frames, rules) are always code page 437
// (cp437.h); the table's text may come from a tool that wrote code page 850 or
// 1252. The bytes below 0x20 and 0x7F show the same pictographs in every page,
// as a DOS screen shows them, so no byte of a table ever acts on a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace rt {

enum class CodePage { k437 = 437, k850 = 850, k1252 = 1252 };

// The pages a table's text may be in, in the order help texts list them.
std::span<const CodePage> code_pages();

// "437", "850" or "1252" as a code page.
std::optional<CodePage> code_page_named(std::string_view name);

// The character `byte` stands for in `page`. 0x00 is a blank; the five bytes
// that code page 1252 leaves undefined are U+FFFD.
char32_t code_page_to_unicode(CodePage page, uint8_t byte);

// `bytes` of `page` as UTF-8.
std::string code_page_to_utf8(CodePage page, std::string_view bytes);

// A printable ASCII character standing for `code_point` where a terminal or a
// locale cannot show it: accented Latin letters as their base letter, code
// page 437's glyphs as cp437_to_ascii gives them, anything else as '?'.
char ascii_stand_in(char32_t code_point);

// The code page of the table's text for this run: 437 until the command line
// says otherwise. The terminal driver shows the cells of a table's text through
// it (Glyphs::kTable).
CodePage text_code_page();
void set_text_code_page(CodePage page);

}  // namespace rt
