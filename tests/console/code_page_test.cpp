// The code pages of a table's text, checked byte by byte against Python's
// codecs: every byte Python decodes gives its character, no two bytes the same
// one, and the bytes code page 1252 leaves undefined, like the low ones, never
// reach a terminal as control characters.
#include "runtime/console/code_page.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "runtime/console/cp437.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CodePage, MatchesPythonsCodecsAndRoundTrips) {
  for (rt::CodePage page : rt::code_pages()) {
    const int number = static_cast<int>(page);
    SCOPED_TRACE(number);
    int status = 0;
    std::string out = testsupport::run_command(
        "/usr/bin/python3 -c \"import sys; print(' '.join(str(ord(bytes([b]).decode('cp" +
            std::to_string(number) + "', 'replace'))) for b in range(128, 256)))\"",
        &status);
    ASSERT_EQ(status, 0);
    std::istringstream expected(out);
    std::set<char32_t> seen;
    for (int b = 0x80; b < 0x100; ++b) {
      unsigned long want = 0;
      expected >> want;
      auto byte = static_cast<uint8_t>(b);
      char32_t got = rt::code_page_to_unicode(page, byte);
      EXPECT_EQ(static_cast<unsigned long>(got), want) << "byte " << b;
      if (got != 0xFFFD) {
        EXPECT_TRUE(seen.insert(got).second) << "byte " << b << " repeats a character";
      }
    }
    for (int b = 0; b < 0x80; ++b) {
      auto byte = static_cast<uint8_t>(b);
      EXPECT_EQ(rt::code_page_to_unicode(page, byte), rt::cp437_to_unicode(byte)) << "byte " << b;
      EXPECT_GE(rt::code_page_to_unicode(page, byte), U' ') << "byte " << b;
    }
    EXPECT_EQ(rt::code_page_named(std::to_string(number)), std::optional<rt::CodePage>(page));
  }
  EXPECT_EQ(rt::code_page_named("1250"), std::nullopt);
  EXPECT_EQ(rt::code_page_to_utf8(rt::CodePage::k850, "P\xC6o"), "P\u00E3o");
}

TEST(CodePage, AsciiStandInsKeepTheBaseLetter) {
  const std::pair<char32_t, char> cases[] = {
      {U'\u00E3', 'a'}, {U'\u00C7', 'C'}, {U'\u00FA', 'u'}, {U'\u2550', '='},
      {U'\u2502', '|'}, {U'\u20AC', '?'}, {U'x', 'x'},      {U'\uFFFD', '?'},
  };
  for (const auto& [code_point, ascii] : cases)
    EXPECT_EQ(rt::ascii_stand_in(code_point), ascii) << static_cast<unsigned long>(code_point);
}

}  // namespace
