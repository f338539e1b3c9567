// Brazilian numbers, amounts and dates as tables of cases.
#include "app/export/brazilian_text.h"

#include <gtest/gtest.h>

#include "runtime/text/date.h"

namespace {

using pedido::exports::Decimal;

// Compares each exported text with a fixed string. A Decimal holds whole units and a count of
// decimals, so {123450, 2} is 1234.50 and must read 1.234,50. The two tests share no state.
TEST(BrazilianText, NumbersHaveADecimalCommaAndPointsBetweenThousands) {
  struct Case {
    Decimal number;
    const char* text;
  };
  // 99899999001 is 999999.99 times 999 in hundredths, and the negative row is -99999.99 times 999.
  const Case cases[] = {
      {{0, 2}, "0,00"},
      {{1, 2}, "0,01"},
      {{-1, 2}, "-0,01"},
      {{12345, 2}, "123,45"},
      {{123450, 2}, "1.234,50"},
      {{99999999, 2}, "999.999,99"},
      {{100000000, 2}, "1.000.000,00"},
      {{99899999001, 2}, "998.999.990,01"},
      {{-9989999001, 2}, "-99.899.990,01"},
      {{999, 0}, "999"},
      {{-1000, 0}, "-1.000"},
      {{1234567, 3}, "1.234,567"},
  };
  for (const Case& c : cases) EXPECT_EQ(pedido::exports::brazilian_number(c.number), c.text) << c.text;
  EXPECT_EQ(pedido::exports::brazilian_currency({123456, 2}), "R$ 1.234,56");
  // The sign stands after the currency mark, not before it.
  EXPECT_EQ(pedido::exports::brazilian_currency({-500, 2}), "R$ -5,00");
}

TEST(BrazilianText, DatesAreDayMonthYear) {
  EXPECT_EQ(pedido::exports::brazilian_date(rt::make_date(2026, 12, 22)), "22/12/2026");
  EXPECT_EQ(pedido::exports::brazilian_date(rt::make_date(1, 1, 9)), "09/01/0001");
  // A default-made date gives empty text.
  EXPECT_EQ(pedido::exports::brazilian_date(rt::Date{}), "");
}

}  // namespace
