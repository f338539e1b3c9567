// The exports' exact decimal as text and as the double the pictures take:
// the nearest double to the exact value, for any decimals, with no power of
// ten computed beyond what the count's type holds.
#include <gtest/gtest.h>

#include "app/export/items.h"

namespace {

using pedido::exports::Decimal;
using pedido::exports::Units;

TEST(Decimal, IsTheNearestDoubleWhateverItsDecimals) {
  const Units ten_to_30 = static_cast<Units>(1000000000000000) * 1000000000000000;
  struct Case {
    Decimal decimal;
    std::string text;
    double number;
  };
  const Case cases[] = {
      {{1250, 2}, "12.50", 12.5},
      {{-5, 1}, "-0.5", -0.5},
      {{0, 0}, "0", 0},
      {{999999999, 2}, "9999999.99", 9999999.99},
      {{1, 40}, "0." + std::string(39, '0') + "1", 1e-40},            // past the powers a count holds
      {{ten_to_30 + 1, 30}, "1." + std::string(29, '0') + "1", 1.0},  // past 53 bits
      {{-ten_to_30 * 15, 31}, "-1.5" + std::string(30, '0'), -1.5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.decimal.text(), c.text);
    EXPECT_EQ(c.decimal.number(), c.number) << c.text;
  }
}

}  // namespace
