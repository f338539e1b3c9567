// The exact decimal: reading text, taking doubles at their shortest form,
// rounding half away from zero, fixed widths, and refusing what the units
// cannot hold instead of computing past them.
#include "runtime/text/decimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "runtime/text/number_units.h"

namespace rt {
namespace {

// The largest count of 38 digits, and one past it.
constexpr DecimalUnits kNines38 = [] {
  DecimalUnits n = 0;
  for (int i = 0; i < 38; ++i) n = n * 10 + 9;
  return n;
}();

std::optional<std::string> text_of(const std::optional<Decimal>& d) {
  if (!d) return std::nullopt;
  return d->text();
}

TEST(Decimal, ReadRoundsHalfAwayFromZeroOnTheDigitsWritten) {
  struct Case {
    const char* text;
    int decimals;
    std::optional<std::string> expected;  // nullopt: refused
  };
  const Case cases[] = {
      {"   12.50", 2, "12.50"},
      {"2.675", 2, "2.68"},  // the digits decide, not the double below them
      {"-2.675", 2, "-2.68"},
      {"2.674999", 2, "2.67"},
      {"0.005", 2, "0.01"},
      {"-0.004", 2, "0.00"},  // rounds to zero: no sign
      {"9.995", 2, "10.00"},  // the carry runs into the integer part
      {"-999.5", 0, "-1000"},
      {"12.5", 2, "12.50"},  // fewer decimals than the field: zeros
      {"7", 3, "7.000"},
      {"+5", 0, "5"},
      {".5", 1, "0.5"},
      {"12abc", 2, "12.00"},  // anything else ends the number
      {"1.2.3", 1, "1.2"},
      {"12 34", 0, "12"},
      {"", 2, "0.00"},
      {"-", 0, "0"},
      {"***", 2, "0.00"},
      {"000000000000000000000000000000000000000001", 0, "1"},  // leading zeros are no digits
      {"999999999999999999999999999999999999", 0, "999999999999999999999999999999999999"},  // 36 digits
      {"1000000000000000000000000000000000000", 0, std::nullopt},                           // 37
      {"99999999999999999999999999999999999", 2, std::nullopt},  // 35 digits and two places
      {"99999999999999999999999999999999.995", 2, "100000000000000000000000000000000.00"},
      {"0", 37, std::nullopt},  // more places than the units hold
      {"1", -1, "1"},           // a negative count reads as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" to " << c.decimals);
    std::optional<Decimal> d = read_decimal(c.text, c.decimals);
    EXPECT_EQ(text_of(d), c.expected);
    if (d) {
      EXPECT_EQ(d->decimals, std::max(c.decimals, 0));
    }
  }
}

TEST(Decimal, DoublesAreTakenAtTheirShortestForm) {
  struct Case {
    double value;
    int decimals;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {2.675, 2, "2.68"},  // the nearest double lies below 2.675
      {-2.675, 2, "-2.68"},
      {1.005, 2, "1.01"},
      {0.1 + 0.2, 2, "0.30"},  // 0.30000000000000004
      {2.5, 2, "2.5"},         // no more places than it has
      {-0.004, 2, "0.00"},     // a rounded zero has no sign
      {-0.0, 0, "0"},
      {5e-324, 2, "0.00"},
      {0.125, 2, "0.13"},
      {1e20, 0, "100000000000000000000"},
      {1e23, 0, "99999999999999991611392"},  // a whole number: its exact digits
      {9007199254740993.0, 0, "9007199254740992"},
      {1e38, 0, "99999999999999997748809823456034029568"},  // 38 digits
      {1e39, 0, std::nullopt},                              // past the units
      {std::numeric_limits<double>::infinity(), 2, std::nullopt},
      {std::nan(""), 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals);
    EXPECT_EQ(text_of(decimal_of(c.value, c.decimals)), c.expected);
  }
}

TEST(Decimal, TextAtAnyPlacesAndInFixedWidths) {
  struct Case {
    Decimal number;
    int places, width;
    std::optional<std::string> expected;  // nullopt: does not fit
  };
  const Case cases[] = {
      {{1250, 2}, 2, 6, " 12.50"},
      {{1250, 2}, 2, 5, "12.50"},
      {{1250, 2}, 2, 4, std::nullopt},
      {{-1250, 2}, 2, 5, std::nullopt},  // the minus takes a position
      {{-1255, 2}, 1, 5, "-12.6"},       // half away from zero
      {{1245, 2}, 1, 4, "12.5"},
      {{1244, 2}, 1, 4, "12.4"},
      {{-4, 3}, 2, 4, "0.00"},  // rounds to zero: no sign
      {{5, 3}, 2, 4, "0.01"},
      {{125, 1}, 4, 7, "12.5000"},
      {{7, 0}, 0, 1, "7"},
      {{0, 0}, 2, 4, "0.00"},
      {{1, 40}, 2, 4, "0.00"},  // every digit dropped
      {{kNines38, 0}, 0, 38, std::string(38, '9')},
      {{kNines38, 0}, 1, 40, std::string(38, '9') + ".0"},
      {{-kNines38, 38}, 1, 4, "-1.0"},  // the carry of the largest count
      {{1, 0}, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number.text() << " at " << c.places << " in " << c.width);
    EXPECT_EQ(fixed_text(c.number, c.places, c.width), c.expected);
  }
  EXPECT_EQ((Decimal{-1250, 2}.text()), "-12.50");
  EXPECT_EQ((Decimal{3, 0}.text()), "3");
  EXPECT_EQ((Decimal{-5, 3}.text()), "-0.005");
}

TEST(Decimal, ArithmeticPastTheUnitsIsRefused) {
  const DecimalUnits e19 = 10000000000000000000u;
  struct Case {
    const char* what;
    std::optional<Decimal> got;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"product", product({1250, 2}, {3, 0}), "37.50"},
      {"product of decimals", product({-125, 2}, {15, 1}), "-1.875"},
      {"product of 37 digits", product({e19, 0}, {e19 / 10, 0}), "1" + std::string(37, '0')},
      {"product of 39 digits", product({e19, 0}, {e19, 0}), std::nullopt},
      {"product past 2^127", product({e19 * e19 / 10, 0}, {e19, 0}), std::nullopt},
      {"sum", sum({1250, 2}, {-5, 1}), "12.00"},
      {"sum of 38 nines and 1", sum({kNines38, 0}, {1, 0}), std::nullopt},
      {"sum of the largest and its opposite", sum({kNines38, 0}, {-kNines38, 0}), "0"},
      {"rescaled down", rescaled({12345, 4}, 2), "1.23"},
      {"rescaled down, half", rescaled({-12350, 4}, 2), "-1.24"},
      {"rescaled up", rescaled({5, 1}, 3), "0.500"},
      {"rescaled to 37 places", rescaled({1, 0}, 37), "1." + std::string(37, '0')},
      {"rescaled to 38 places", rescaled({1, 0}, 38), std::nullopt},
      {"zero to any places", rescaled({0, 0}, 50), "0." + std::string(50, '0')},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.got), c.expected) << c.what;
}

TEST(Decimal, NearestDoubleWhateverItsDecimals) {
  const DecimalUnits ten_to_30 = static_cast<DecimalUnits>(1000000000000000) * 1000000000000000;
  struct Case {
    Decimal number;
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {{1250, 2}, "12.50", 12.5},
      {{-5, 1}, "-0.5", -0.5},
      {{-1, 2}, "-0.01", -0.01},
      {{0, 0}, "0", 0},
      {{2675, 3}, "2.675", 2.675},
      {{999999999, 2}, "9999999.99", 9999999.99},
      {{1, 40}, "0." + std::string(39, '0') + "1", 1e-40},  // past the powers a count holds
      {{1, 50}, "0." + std::string(49, '0') + "1", 1e-50},
      {{ten_to_30 + 1, 30}, "1." + std::string(29, '0') + "1", 1.0},  // past 53 bits
      {{-ten_to_30 * 15, 31}, "-1.5" + std::string(30, '0'), -1.5},
      {{kNines38, 0}, std::string(38, '9'), 1e38},
      {{12345678901234567, 0}, "12345678901234567", 12345678901234568.0},
      {{0, 40}, "0." + std::string(40, '0'), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.number.text(), c.text);
    EXPECT_EQ(c.number.to_double(), c.expected) << c.text;
  }
  EXPECT_FALSE(std::signbit((Decimal{0, 2}.to_double())));
}

// The table's count of units for text not in the form it writes: the digits
// rounded as read_decimal rounds them (and as the exports count them), never
// through a double.
TEST(NumberUnits, TextOfAnyFormIsCountedExactly) {
  struct Case {
    const char* text;
    int decimals;
    std::optional<int64_t> expected;  // nullopt: past 64 bits
  };
  const Case cases[] = {
      {"  12.5", 2, 1250},
      {"1.0050", 2, 101},  // 1.005 as a double lies below: 100
      {"-1.0050", 2, -101},
      {"3346192641514", 6, 3346192641514000000},  // the double gives ...3999872
      {"      ", 2, 0},
      {"12abc", 2, 1200},
      {"9223372036854775807", 0, INT64_MAX},
      {"9223372036854775808", 0, std::nullopt},
      {"99999999999999999999", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    int64_t units = -1;
    bool counted = general_units(c.text, c.decimals, units);
    EXPECT_EQ(counted ? std::optional<int64_t>(units) : std::nullopt, c.expected) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace rt
