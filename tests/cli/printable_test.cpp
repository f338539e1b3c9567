// Names in messages, byte by byte: what shows stays, what would act on the
// terminal or break the line is written as \xNN.
#include "app/cli/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, KeepsWhatShowsAndEscapesWhatActs) {
  const std::pair<std::string, std::string> cases[] = {
      {"orders/42", "orders/42"},
      {"S\u00e3o Paulo \u2013 \u20ac", "S\u00e3o Paulo \u2013 \u20ac"},
      {"a\\b 'c'", "a\\b 'c'"},
      {"red\x1b[31m", "red\\x1b[31m"},
      {"two\nlines\r", "two\\x0alines\\x0d"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\xc2\\x9b31m"},  // CSI as a UTF-8 character
      {"raw \x9b"
       "31m",
       "raw \\x9b31m"},                     // CSI as an 8-bit byte
      {"latin1 S\xe3o", "latin1 S\\xe3o"},  // not UTF-8
      {"cut \xe2\x82", "cut \\xe2\\x82"},   // a sequence cut short
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"\xf0\x9f\x93\xa6 box", "\xf0\x9f\x93\xa6 box"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
      {"no lead \xf5\x80\x80 \xff\xbf\xbf", "no lead \\xf5\\x80\\x80 \\xff\\xbf\\xbf"},
      // The bidirectional controls, which would make the line read otherwise.
      {"invoice\u202Efdp.exe", "invoice\\u202Efdp.exe"},
      {"\u061C \u200E \u200F \u202A \u202B \u202C \u202D",
       "\\u061C \\u200E \\u200F \\u202A \\u202B \\u202C \\u202D"},
      {"\u2066 \u2067 \u2068 \u2069", "\\u2066 \\u2067 \\u2068 \\u2069"},
      {"\u200D \u2065 \u206A \u202F",
       "\u200D \u2065 \u206A \u202F"},  // their neighbours are no controls of this kind
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(pedido::cli::printable(bytes), shown) << bytes;
}

}  // namespace
