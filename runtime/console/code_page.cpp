// The tables of code pages 850 and 1252 above 0x7F; code page 437 is cp437.cpp's.
#include "runtime/console/code_page.h"

#include <array>

#include "runtime/console/cp437.h"

namespace rt {

namespace {

// clang-format off
constexpr std::array<char32_t, 128> kHigh850 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // 0xB0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // 0xD0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // 0xE0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// 0xA0-0xFF of code page 1252 are Latin-1, the same numbers as the code points.
constexpr std::array<char32_t, 32> kHigh1252 = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// The base letters of U+00C0-U+00FF; '?' where there is none.
constexpr std::string_view kLatin1Letters =
    "AAAAAAACEEEEIIII"
    "DNOOOOOxOUUUUYTs"
    "aaaaaaaceeeeiiii"
    "dnooooo/ouuuuyty";
// clang-format on

constexpr std::array<CodePage, 3> kPages = {CodePage::k437, CodePage::k850, CodePage::k1252};

// Starts at 437. The conversions below take their page as an argument and don't read this, so a
// caller wanting the current page must pass text_code_page() itself.
CodePage g_text_page = CodePage::k437;

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const CodePage> code_pages() { return kPages; }

// A name matches only if it is exactly the decimal text of a page's enum value; leading zeros,
// spaces or a prefix such as "cp" give nullopt.
std::optional<CodePage> code_page_named(std::string_view name) {
  for (CodePage page : kPages) {
    if (name == std::to_string(static_cast<int>(page))) return page;
  }
  return std::nullopt;
}

// Bytes below 0x80 read the same in every page, through the 437 table. Above that, in page 1252,
// 0x80 gives U+20AC from the table, while 0xE9 is past it and gives U+00E9 directly.
char32_t code_page_to_unicode(CodePage page, uint8_t byte) {
  if (byte < 0x80 || page == CodePage::k437) return cp437_to_unicode(byte);
  if (page == CodePage::k850) return kHigh850[byte - 0x80u];
  return byte < 0xA0 ? kHigh1252[byte - 0x80u] : char32_t{byte};
}

std::optional<uint8_t> code_page_from_unicode(CodePage page, char32_t code_point) {
  if (page == CodePage::k437) return cp437_from_unicode(code_point);
  // U+FFFD fills the unassigned slots of kHigh1252, so without this test the search below would
  // match it at 0x81.
  if (code_point == 0xFFFD) return std::nullopt;
  // The low pictographs are code page 437's in every page.
  if (auto low = cp437_from_unicode(code_point); low && *low < 0x80) return low;
  // A 437 byte of 0x80 or more is no use here, since the pages differ there: U+00E9 is 0x82 in 437
  // but 0xE9 in 1252. Searching through the forward mapping keeps both directions in agreement.
  for (int b = 0x80; b < 0x100; ++b) {
    if (code_page_to_unicode(page, static_cast<uint8_t>(b)) == code_point) return static_cast<uint8_t>(b);
  }
  return std::nullopt;
}

std::string code_page_to_utf8(CodePage page, std::string_view bytes) {
  if (page == CodePage::k437) return cp437_to_utf8(bytes);
  std::string out;
  // Only an estimate: ASCII needs one byte, box-drawing characters three, and the string grows if
  // needed.
  out.reserve(bytes.size() * 2);
  // Unassigned bytes come out as U+FFFD, not dropped.
  for (char b : bytes) out += utf8_encode(code_page_to_unicode(page, static_cast<uint8_t>(b)));
  return out;
}

// Always yields one character, so U+00C6 becomes a plain 'A'.
char ascii_stand_in(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<char>(code_point);
  if (code_point >= 0xC0 && code_point <= 0xFF) {
    // For U+00E9 the index is 0x29, the tenth letter of the third row, 'e'.
    char letter = kLatin1Letters[code_point - 0xC0];
    if (letter != '?') return letter;
  }
  // Box-drawing characters and controls, among others, get here; '?' is left for what 437 lacks.
  if (auto b = cp437_from_unicode(code_point)) return cp437_to_ascii(*b);
  return '?';
}

CodePage text_code_page() { return g_text_page; }
void set_text_code_page(CodePage page) { g_text_page = page; }

}  // namespace rt
