/*
 * Checks the two steps behind an order's label: replacing bytes that are not UTF-8, and choosing
 * between a given title and a directory's name.
 */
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

TEST(OrderLabel, IsTheTitleGivenElseTheDirectorysName) {
  testsupport::TempDir dir;
  EXPECT_EQ(pedido::cli::order_label(std::string("Pedido 42")), "Pedido 42");
  // No path is passed, so this holds only while dir is the working directory.
  EXPECT_EQ(pedido::cli::order_label(std::nullopt), dir.path().filename().string());
}

}  // namespace
