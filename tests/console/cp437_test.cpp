// The code page 437 glyph table, checked against Python's cp437 codec for the
// upper half and against the properties the terminal driver relies on.
#include "runtime/console/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <set>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace {

TEST(Cp437, UpperHalfMatchesPythonCodec) {
  int status = -1;
  std::string out = testsupport::run_command(
      "/usr/bin/python3 -c \"import sys; sys.stdout.write(' '.join(str(ord(bytes([i]).decode('cp437')))"
      " for i in range(128, 256)))\"",
      &status);
  ASSERT_EQ(status, 0) << out;
  std::istringstream in(out);
  for (int b = 128; b < 256; ++b) {
    unsigned long expected = 0;
    // Python prints the code points in byte order, so a missing number would leave none for later
    // bytes either, and the test stops.
    ASSERT_TRUE(in >> expected) << "byte " << b;
    EXPECT_EQ(static_cast<unsigned long>(rt::cp437_to_unicode(static_cast<uint8_t>(b))), expected)
        << "byte " << b;
  }
}

TEST(Cp437, GlyphsOfControlBytesAndFrames) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
    char ascii;
  };
  const Case cases[] = {
      {0x00, U' ', ' '},      {0x01, U'\u263A', 'o'}, {0x03, U'\u2665', '*'}, {0x07, U'\u2022', '*'},
      {0x0A, U'\u25D9', '#'}, {0x0D, U'\u266A', 'd'}, {0x1B, U'\u2190', '<'}, {0x7F, U'\u2302', '^'},
      {'A', U'A', 'A'},       {0x82, U'\u00E9', 'e'}, {0x87, U'\u00E7', 'c'}, {0x9B, U'\u00A2', 'c'},
      {0xB3, U'\u2502', '|'}, {0xBA, U'\u2551', '|'}, {0xC4, U'\u2500', '-'}, {0xCD, U'\u2550', '='},
      {0xC9, U'\u2554', '+'}, {0xBB, U'\u2557', '+'}, {0xDA, U'\u250C', '+'}, {0xD9, U'\u2518', '+'},
      {0xCF, U'\u2567', '+'}, {0xDB, U'\u2588', '#'}, {0xB0, U'\u2591', '#'}, {0xFF, U'\u00A0', ' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rt::cp437_to_unicode(c.byte), c.glyph) << "byte " << int(c.byte);
    EXPECT_EQ(rt::cp437_to_ascii(c.byte), c.ascii) << "byte " << int(c.byte);
  }
}

// No byte may reach a terminal as a control: every glyph is a printable
// character one column wide, and every stand-in is printable ASCII.
TEST(Cp437, EveryByteIsAPrintableGlyph) {
  // wcwidth follows LC_CTYPE and knows wide characters only under a suitable locale. Where C.UTF-8
  // is not installed, just the width check is skipped.
  bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<uint8_t>(b);
    char32_t g = rt::cp437_to_unicode(byte);
    // Rules out 0x00 to 0x1F and 0x7F to 0x9F. The glyph of byte 0xFF, U+00A0, lies just past that
    // range.
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "byte " << b;
    if (utf8) {
      EXPECT_EQ(wcwidth(static_cast<wchar_t>(g)), 1) << "byte " << b;
    }
    if (b != 0) {
      EXPECT_TRUE(seen.insert(g).second) << "byte " << b << " shares its glyph";
    }
    char a = rt::cp437_to_ascii(byte);
    EXPECT_TRUE(a >= 0x20 && a < 0x7F) << "byte " << b;
  }
  std::setlocale(LC_CTYPE, "C");
}

TEST(Cp437, FromUnicodeInvertsTheTable) {
  // Starts at 1 because byte 0 shows as a space, and a space converts back to 0x20.
  for (int b = 1; b < 256; ++b) {
    auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(rt::cp437_from_unicode(rt::cp437_to_unicode(byte)), std::optional<uint8_t>(byte))
        << "byte " << b;
  }
  EXPECT_EQ(rt::cp437_from_unicode(U' '), std::optional<uint8_t>(0x20));
  EXPECT_EQ(rt::cp437_from_unicode(U'\u00E3'), std::nullopt);  // ã has no glyph
  // Byte 0x1B has the glyph U+2190; the control character itself is not in the table.
  EXPECT_EQ(rt::cp437_from_unicode(U'\u001B'), std::nullopt);
  EXPECT_EQ(rt::cp437_from_unicode(U'\u20AC'), std::nullopt);
}

TEST(Cp437, Utf8Text) {
  EXPECT_EQ(rt::cp437_to_utf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
  EXPECT_EQ(rt::cp437_to_utf8("a\x1b[2J\x07"), "a\u2190[2J\u2022");
  // The length is given because a view made from the literal alone would end at the NUL and be
  // empty.
  EXPECT_EQ(rt::cp437_to_utf8(std::string_view("\0", 1)), " ");
  EXPECT_EQ(rt::utf8_encode(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
