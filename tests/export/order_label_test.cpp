// The order sheet's label: --title, else the directory's name, as a table of cases.
#include "app/cli/order_label.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(OrderLabel, TextThatIsNotUtf8ShowsItsStrayBytesAsReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  // Each stray byte becomes its own U+FFFD (EF BF BD), so the three bytes of the surrogate give
  // three. In the Latin-1 case E3 would open a three-byte sequence, but "o" cannot continue it:
  // only E3 is replaced and "o" stays.
  const Case cases[] = {
      {"Pedido 42", "Pedido 42"},
      {"P\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x8D\x9E",
       "P\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x8D\x9E"},                              // 2, 3 and 4 bytes
      {"P\xE3o", "P\xEF\xBF\xBDo"},                                              // Latin-1
      {"\xC3", "\xEF\xBF\xBD"},                                                  // cut short
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(pedido::cli::valid_utf8(c.in), c.out) << c.in;
}

// What XML 1.0 forbids, and the controls no label shows, become U+FFFD; the
// characters around them, and every other one, stay.
TEST(OrderLabel, ControlCharactersShowAsReplacementCharacters) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"Pedido\x1b[31m", "Pedido" + r + "[31m"},
      {std::string("a\0b", 3), "a" + r + "b"},
      {"\t\n\r\x1f", r + r + r + r},
      {"~\x7f", "~" + r},
      {"\xC2\x80\xC2\x9F\xC2\xA0", r + r + "\xC2\xA0"},     // C1 controls, then NBSP
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", r + r + r},  // noncharacters, U+FFFD itself
      {"P\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x8D\x9E", "P\xC3\xA3o \xE2\x82\xAC \xF0\x9F\x8D\x9E"},
  };
  for (const Case& c : cases) EXPECT_EQ(pedido::cli::without_controls(c.in), c.out) << c.in;
  EXPECT_EQ(pedido::cli::order_label(std::string("\xE3\x1b")), r + r);
}

TEST(OrderLabel, IsTheTitleGivenElseTheDirectorysName) {
  testsupport::TempDir dir;
  EXPECT_EQ(pedido::cli::order_label(std::string("Pedido 42")), "Pedido 42");
  // No path is passed, so this holds only while dir is the working directory.
  EXPECT_EQ(pedido::cli::order_label(std::nullopt), dir.path().filename().string());
}

}  // namespace
