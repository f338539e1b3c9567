// Number text as numeric fields store it: rounding on the shortest decimal
// form, fixed width, asterisks when it does not fit, and reading it back.
#include "runtime/text/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace rt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberText, FixedWidthRoundedHalfAwayFromZero) {
  struct Case {
    double value;
    int width, decimals;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {12.345, 9, 2, "    12.35"},
      {12.344, 9, 2, "    12.34"},
      {2.675, 9, 2, "     2.68"},  // the nearest double lies below 2.675
      {1.005, 4, 2, "1.01"},
      {-2.675, 9, 2, "    -2.68"},
      {0.5, 9, 2, "     0.50"},
      {-0.004, 9, 2, "     0.00"},  // rounds to zero: no sign
      {-0.0, 4, 0, "   0"},
      {-0.005, 9, 2, "    -0.01"},
      {0.1 + 0.2, 5, 2, " 0.30"},
      {9.995, 5, 2, "10.00"},
      {999999.99, 9, 2, "999999.99"},
      {999999.994, 9, 2, "999999.99"},
      {999999.995, 9, 2, std::nullopt},  // rounds to 1000000.00
      {-99999.99, 9, 2, "-99999.99"},
      {-999999.99, 9, 2, std::nullopt},  // the sign needs a tenth position
      {7.5, 3, 0, "  8"},
      {-7.5, 3, 0, " -8"},
      {0.4, 3, 0, "  0"},
      {-0.4, 3, 0, "  0"},
      {9999, 4, 0, "9999"},
      {10000, 4, 0, std::nullopt},
      {123.456, 8, 3, " 123.456"},
      {1e20, 21, 0, "100000000000000000000"},
      {1e20, 20, 0, std::nullopt},
      {1e20, 24, 2, "100000000000000000000.00"},
      {5e-324, 4, 2, "0.00"},
      {1.7976931348623157e308, 9, 2, std::nullopt},
      {kInf, 9, 2, std::nullopt},
      {std::nan(""), 9, 2, std::nullopt},
      {1, 0, 0, std::nullopt},
      {12.5, 4, -1, "  13"},  // a negative decimal count reads as none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.width << "." << c.decimals);
    EXPECT_EQ(number_text(c.value, c.width, c.decimals), c.expected);
    std::string stars(static_cast<size_t>(std::max(c.width, 0)), '*');
    EXPECT_EQ(number_text_or_stars(c.value, c.width, c.decimals), c.expected.value_or(stars));
  }
}

TEST(NumberText, RoundDecimal) {
  struct Case {
    double value;
    int decimals;
    double expected;
  };
  const Case cases[] = {
      {12.345, 2, 12.35},  {12.344, 2, 12.34},   {2.675, 2, 2.68}, {-2.675, 2, -2.68},
      {0.1 + 0.2, 2, 0.3}, {999999.995, 2, 1e6}, {7.5, 0, 8},      {-7.5, 0, -8},
      {1e20, 2, 1e20},     {5.996, 2, 6},        {0.125, 2, 0.13}, {123.456, 0, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals);
    EXPECT_EQ(round_decimal(c.value, c.decimals), c.expected);
  }
  EXPECT_FALSE(std::signbit(round_decimal(-0.004, 2))) << "a rounded zero carries no sign";
  EXPECT_TRUE(std::isinf(round_decimal(kInf, 2)));
}

TEST(NumberText, DisplayAtTheNumbersOwnSize) {
  struct Case {
    Number n;
    std::string expected;
  };
  const Case cases[] = {
      {{3, 3, 0}, "  3"},
      {{0, 3, 0}, "  0"},
      {{12.5, 9, 2}, "    12.50"},
      {{1234, 3, 0}, "***"},
      {{7, 0, 0}, "         7"},  // no size of its own: 10 integer positions
      {{1.5, 0, 2}, "         1.50"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_display(c.n), c.expected) << c.n.value;
}

TEST(NumberText, ParseFieldText) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"   12.50", 12.5},
      {"  -3", -3},
      {"", 0},
      {"        ", 0},
      {"abc", 0},
      {"12abc", 12},
      {"***", 0},
      {"*********", 0},
      {"+5", 5},
      {"-0.50", -0.5},
      {".5", 0.5},
      {"007", 7},
      {"  1234567.89", 1234567.89},
      {"0.1", 0.1},
      {"12 34", 12},
      {"1.2.3", 1.2},
      {"-", 0},
      {"99999999999999999999", 1e20},                // past the exact range of a 64-bit mantissa
      {"-7358383.5274675970", -7358383.5274675970},  // 17 digits: the nearest double, not a near one
  };
  for (const Case& c : cases) EXPECT_EQ(parse_number(c.text), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(parse_number("1" + std::string(400, '0')), kInf) << "past the doubles";
  EXPECT_EQ(parse_number("-0." + std::string(400, '0') + "1"), 0);
}

// What a field stores reads back as the stored value rounded, for every cent
// and for values whose binary form lies just off their decimal one.
TEST(NumberText, StoredTextReadsBackAsTheRoundedValue) {
  for (int cents = -200000; cents <= 200000; cents += 7) {
    for (double nudge : {0.0, 0.004, 0.005, -0.005}) {
      double value = cents / 100.0 + nudge;
      auto text = number_text(value, 12, 2);
      ASSERT_TRUE(text) << value;
      ASSERT_EQ(parse_number(*text), round_decimal(value, 2)) << value << " -> " << *text;
    }
  }
}

// Python's decimal module, given the shortest text of each double, judges
// independently what "half away from zero as the decimal notation reads" gives;
// half of the values are written exactly halfway between two results.
TEST(NumberText, RoundingAgreesWithPythonDecimal) {
  struct Case {
    double value;
    int decimals;
  };
  std::vector<Case> cases;
  uint64_t state = 0x9e3779b97f4a7c15u;  // fixed start value: the same cases on every run
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 11;
  };
  for (int i = 0; i < 20000; ++i) {
    int decimals = static_cast<int>(next() % 5);
    double value;
    if (i % 2 == 0) {
      int exponent = static_cast<int>(next() % 22) - 8;  // 1e-8 to 1e13
      value = static_cast<double>(next()) / 9007199254740992.0 * std::pow(10.0, exponent);
    } else {
      std::string text = std::to_string(next() % 100000000) + ".";
      for (int d = 0; d < decimals; ++d) text += static_cast<char>('0' + next() % 10);
      text += '5';
      std::from_chars(text.data(), text.data() + text.size(), value);
    }
    if (next() % 2) value = -value;
    cases.push_back({value, decimals});
  }

  testsupport::TempDir dir;
  {
    std::ofstream out(dir / "values.txt");
    for (const Case& c : cases) {
      char buf[64];
      auto end = std::to_chars(buf, buf + sizeof buf, c.value).ptr;
      out << std::string_view(buf, static_cast<size_t>(end - buf)) << ' ' << c.decimals << '\n';
    }
  }
  const std::string judge = R"(
import sys, decimal
for line in open(sys.argv[1]):
    x, d = line.split()
    q = decimal.Decimal(repr(float(x))).quantize(decimal.Decimal(1).scaleb(-int(d)),
                                                 rounding=decimal.ROUND_HALF_UP)
    s = format(q, 'f')
    print(s.lstrip('-') if q == 0 else s)
)";
  { std::ofstream(dir / "judge.py") << judge; }
  int status = -1;
  std::istringstream expected(testsupport::run_command(
      "/usr/bin/python3 " + (dir / "judge.py").string() + " " + (dir / "values.txt").string(), &status));
  ASSERT_EQ(status, 0);
  int mismatches = 0;
  for (const Case& c : cases) {
    std::string want;
    ASSERT_TRUE(std::getline(expected, want));
    auto text = number_text(c.value, 40, c.decimals);
    ASSERT_TRUE(text);
    std::string got = text->substr(text->find_first_not_of(' '));
    EXPECT_EQ(got, want) << c.value << " to " << c.decimals << " decimals";
    if (got != want && ++mismatches > 10) break;  // enough to see the pattern
  }
}

}  // namespace
}  // namespace rt
