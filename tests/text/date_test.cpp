// Calendar dates: validity, day arithmetic, the file's YYYYMMDD text and the
// screen text with and without the century.
#include "runtime/text/date.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/process/runtime.h"

namespace rt {
namespace {

TEST(Date, Validity) {
  struct Case {
    int y, m, d;
    bool valid;
  };
  const Case cases[] = {
      {2024, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {2024, 4, 30, true}, {2024, 4, 31, false}, {2024, 12, 31, true}, {2024, 13, 1, false},
      {2024, 0, 1, false}, {2024, 1, 0, false},  {2024, 1, 32, false}, {0, 1, 1, false},
      {1, 1, 1, true},     {9999, 12, 31, true}, {10000, 1, 1, false}, {-5, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    Date d = make_date(c.y, c.m, c.d);
    // An impossible date comes back from make_date as the empty Date, so emptiness is the whole
    // verdict.
    EXPECT_EQ(!d.empty(), c.valid);
    if (c.valid) {
      CivilDate back = civil(d);
      EXPECT_EQ(back.year, c.y);
      EXPECT_EQ(back.month, c.m);
      EXPECT_EQ(back.day, c.d);
    }
  }
  // Pins the absolute day number. The round trip below compares neighbours only, so a constant
  // offset in every number would pass there.
  EXPECT_EQ(make_date(2000, 1, 1).julian, 2451545);  // the astronomers' day number
  CivilDate none = civil(Date{});
  EXPECT_EQ(none.year + none.month + none.day, 0);
}

// Every day of eight centuries, leap rules included: consecutive days have
// consecutive numbers and read back as the same year, month and day.
TEST(Date, CivilRoundTrip) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The day before the loop's first, so that 1600-01-01 has a predecessor to be compared with.
  Date previous = make_date(1599, 12, 31);
  for (int y = 1600; y <= 2400; ++y) {
    // Worked out here independently of the code under test: 1700 is divisible by 100 but not by
    // 400, so its February keeps 28 days; 2000 gets 29.
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    for (int m = 1; m <= 12; ++m) {
      int days = kDays[m - 1] + (m == 2 && leap ? 1 : 0);
      for (int d = 1; d <= days; ++d) {
        Date date = make_date(y, m, d);
        // ASSERT stops at the first bad day; a wrong rule could otherwise report hundreds of
        // thousands of them.
        ASSERT_EQ(date.julian, previous.julian + 1) << y << "-" << m << "-" << d;
        CivilDate c = civil(date);
        ASSERT_TRUE(c.year == y && c.month == m && c.day == d) << y << "-" << m << "-" << d;
        previous = date;
      }
      // The day after a month's last must be refused, not rolled over: 2023-02-29 is empty, never
      // March 1.
      ASSERT_TRUE(make_date(y, m, days + 1).empty()) << y << "-" << m;
    }
  }
}

TEST(Date, AddDays) {
  struct Case {
    Date from;
    int days;
    Date expected;
  };
  // The 139 days cross a year end: 30 reach October 31, 30 more November 30, 31 December 31, 31
  // January 31, and the last 17 February 17. Adding to the empty date leaves it empty.
  const Case cases[] = {
      {make_date(2024, 1, 31), 1, make_date(2024, 2, 1)},
      {make_date(2024, 2, 28), 1, make_date(2024, 2, 29)},
      {make_date(2023, 2, 28), 1, make_date(2023, 3, 1)},
      {make_date(2100, 2, 28), 1, make_date(2100, 3, 1)},
      {make_date(2024, 12, 31), 1, make_date(2025, 1, 1)},
      {make_date(2024, 3, 1), -1, make_date(2024, 2, 29)},
      {make_date(2024, 1, 1), 366, make_date(2025, 1, 1)},
      {make_date(2024, 10, 1), 139, make_date(2025, 2, 17)},
      {make_date(2024, 3, 10), 0, make_date(2024, 3, 10)},
      {Date{}, 5, Date{}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(add_days(c.from, c.days), c.expected) << date_to_dbf(c.from) << " + " << c.days;
}

TEST(Date, FileText) {
  struct Case {
    Date date;
    std::string text;
  };
  // The empty date is stored as eight blanks, and those blanks read back as empty.
  const Case both_ways[] = {
      {make_date(2024, 3, 5), "20240305"},
      {make_date(1, 1, 1), "00010101"},
      {make_date(9999, 12, 31), "99991231"},
      {Date{}, "        "},
  };
  for (const Case& c : both_ways) {
    EXPECT_EQ(date_to_dbf(c.date), c.text);
    EXPECT_EQ(date_from_dbf(c.text), c.date) << '"' << c.text << '"';
  }
  // Some have the wrong length, some are eight characters but not all digits ("2024-3-5"), and
  // some are all digits but name no day, such as February 30.
  for (const char* invalid : {"20240230", "20241301", "20240000", "00000000", "2024030 ", " 2024030",
                              "abcdefgh", "2024-3-5", "2024035", ""}) {
    EXPECT_TRUE(date_from_dbf(invalid).empty()) << '"' << invalid << '"';
  }
  // Only the bytes given count, whatever follows them in memory.
  EXPECT_TRUE(date_from_dbf(std::string_view("20240305", 7)).empty());
  // The ninth character, a blank, lies outside the view, so exactly eight digits are read.
  EXPECT_EQ(date_from_dbf(std::string_view("20240305 ", 8)), make_date(2024, 3, 5));
}

TEST(Date, ScreenText) {
  rt::Runtime scoped;  // the century setting stays in this test
  struct Case {
    Date date;
    bool century;
    const char* expected;
  };
  // An empty date keeps its slashes and the full width: ten characters with the century, eight
  // without.
  const Case cases[] = {
      {make_date(2024, 3, 5), false, "03/05/24"},
      {make_date(2024, 3, 5), true, "03/05/2024"},
      {make_date(1, 1, 1), true, "01/01/0001"},
      {make_date(2009, 11, 30), false, "11/30/09"},
      {Date{}, true, "  /  /    "},
      {Date{}, false, "  /  /  "},
  };
  for (const Case& c : cases) {
    // DTOC takes only the date and follows this setting, so it is made anew for each case.
    SETCENTURY(c.century);
    EXPECT_TRUE(century() == c.century);
    EXPECT_EQ(DTOC(c.date), c.expected);
  }
}

TEST(Date, ClockCanBeReplaced) {
  // set_clock hands back the clock it replaces. The checks are EXPECT, which carries on after a
  // failure, so the earlier clock is put back even then.
  Clock previous = set_clock([] { return make_date(2024, 3, 5); });
  EXPECT_EQ(DATE(), make_date(2024, 3, 5));
  set_clock(previous);
  EXPECT_FALSE(DATE().empty());
}

}  // namespace
}  // namespace rt
