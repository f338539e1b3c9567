// TRANSFORM through every picture the program uses, the order total's
// "@ez R$ 999,999.99" row by row, and values shown without a picture.
#include "runtime/text/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/process/runtime.h"
#include "runtime/text/date.h"

namespace rt {
namespace {

// Expected texts write a blank as "·" so that the positions can be counted.
std::string blanks(std::string text) {
  for (size_t at; (at = text.find("·")) != std::string::npos;) text.replace(at, 2, " ");
  return text;
}

struct Case {
  Value value;
  const char* picture;
  const char* expected;  // "·" for a blank
};

void expect_all(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown = c.value.is_number() ? std::to_string(c.value.num())
                        : c.value.is_text() ? c.value.text()
                                            : std::string("?");
    EXPECT_EQ(TRANSFORM(c.value, c.picture), blanks(c.expected))
        << "value " << shown << ", picture \"" << c.picture << '"';
  }
}

TEST(Transform, OrderTotal) {
  const std::string all_blank(13, ' ');
  expect_all({
      {0, "@ez R$ 999,999.99", "·············"},
      {0.001, "@ez R$ 999,999.99", "R$·······0,00"},
      {-0.004, "@ez R$ 999,999.99", "R$·······0,00"},  // not zero, but rounds to it without sign
      {0.005, "@ez R$ 999,999.99", "R$·······0,01"},
      {0.5, "@ez R$ 999,999.99", "R$·······0,50"},
      {123.45, "@ez R$ 999,999.99", "R$·····123,45"},
      {1234.5, "@ez R$ 999,999.99", "R$···1.234,50"},
      {999999.99, "@ez R$ 999,999.99", "R$·999.999,99"},
      {1000000, "@ez R$ 999,999.99", "R1·000.000,00"},
      {1234567.89, "@ez R$ 999,999.99", "R1·234.567,89"},
      {9999999.99, "@ez R$ 999,999.99", "R9·999.999,99"},
      {9999999.995, "@ez R$ 999,999.99", "R*·*******,**"},
      {1e8, "@ez R$ 999,999.99", "R*·*******,**"},
      {1e300, "@ez R$ 999,999.99", "R*·*******,**"},
      {-0.005, "@ez R$ 999,999.99", "R$······-0,01"},
      {-5, "@ez R$ 999,999.99", "R$······-5,00"},
      {-123.45, "@ez R$ 999,999.99", "R$····-123,45"},
      {-999.99, "@ez R$ 999,999.99", "R$····-999,99"},
      {-1000, "@ez R$ 999,999.99", "R$··-1.000,00"},
      {-1234.5, "@ez R$ 999,999.99", "R$··-1.234,50"},
      {-12345.67, "@ez R$ 999,999.99", "R$·-12.345,67"},
      {-100000, "@ez R$ 999,999.99", "R-·100.000,00"},
      {-999999.99, "@ez R$ 999,999.99", "R-·999.999,99"},
      {-999999.995, "@ez R$ 999,999.99", "R*·*******,**"},
      {-1e7, "@ez R$ 999,999.99", "R*·*******,**"},
      // The function letters in capitals mean the same.
      {0, "@EZ R$ 999,999.99", "·············"},
      {1234.5, "@EZ R$ 999,999.99", "R$···1.234,50"},
      {-123.45, "@Ez R$ 999,999.99", "R$····-123,45"},
  });
}

TEST(Transform, GridAndFormPictures) {
  expect_all({
      // code column
      {7, "@ez 99999", "····7"},
      {7, "@EZ 99999", "····7"},
      {0, "@ez 99999", "·····"},
      {12345, "@ez 99999", "12345"},
      {123456, "@ez 99999", "*****"},
      {-7, "@ez 99999", "···-7"},
      // price column and the price fields
      {12.5, "999,999.99", "·····12.50"},
      {1234.5, "999,999.99", "··1,234.50"},
      {0, "999,999.99", "······0.00"},
      {2.675, "999,999.99", "······2.68"},
      {5.996, "999,999.99", "······6.00"},
      {999999.99, "999,999.99", "999,999.99"},
      {999999.995, "999,999.99", "*******.**"},
      {-5, "999,999.99", "·····-5.00"},
      {-123.45, "999,999.99", "···-123.45"},  // the minus moves past the blank mark
      {-1234.5, "999,999.99", "·-1,234.50"},
      // quantity column and fields
      {3, "@ez 999", "··3"},
      {0, "@ez 999", "···"},
      {0.001, "@ez 999", "··0"},  // only an exact zero is blanked
      {999, "@ez 999", "999"},
      {1000, "@ez 999", "***"},
      {1, "999", "··1"},
      {0, "999", "··0"},
      // total column
      {37.5, "@ez 9999,999.99", "······37,50"},
      {1234.5, "@ez 9999,999.99", "···1.234,50"},
      {12345.678, "@ez 9999,999.99", "··12.345,68"},
      {1234567.5, "@ez 9999,999.99", "1234.567,50"},
      {0, "@ez 9999,999.99", "···········"},
      {-37.5, "@ez 9999,999.99", "·····-37,50"},
      // code field of the entry form
      {7, "9999", "···7"},
      {0, "9999", "···0"},
      {9999, "9999", "9999"},
      {10000, "9999", "****"},
      // the "$" case of the moving minus: the place before gets a blank
      {-123.45, "$9,999.99", "$·-123.45"},
  });
}

TEST(Transform, TextThroughTwentyX) {
  const std::string twenty(20, 'x');
  expect_all({
      // Cut at the template, never padded to it: an 18- or 19-character field
      // shows at its own width.
      {"Produto 0000000007", twenty.c_str(), "Produto·0000000007"},
      {"Produto 0000000007 ", twenty.c_str(), "Produto·0000000007·"},
      {"Produto 0000000007  ", twenty.c_str(), "Produto·0000000007··"},
      {"A description longer than twenty", twenty.c_str(), "A·description·longer"},
      {"", twenty.c_str(), ""},
      {"12", "99-99", "12"},
      {"abc", "", "abc"},
  });
}

TEST(Transform, NumbersWithoutPicture) {
  expect_all({
      {Number{3, 3, 0}, "", "··3"},
      {Number{0, 3, 0}, "", "··0"},
      {Number{12.5, 9, 2}, "", "····12.50"},
      {Number{-0.004, 9, 2}, "", "·····0.00"},
      {Number{1000, 3, 0}, "", "***"},
      {7, "", "·········7"},
  });
}

TEST(Transform, DatesInTheCurrentFormat) {
  rt::Runtime scoped;  // the century setting stays in this test
  struct DateCase {
    Date date;
    bool century;
    const char* expected;
  };
  const DateCase cases[] = {
      {make_date(2024, 3, 5), true, "03/05/2024"},
      {make_date(2024, 3, 5), false, "03/05/24"},
      {make_date(1999, 12, 31), true, "12/31/1999"},
      {make_date(2000, 1, 1), false, "01/01/00"},
      {Date{}, true, "  /  /    "},
      {Date{}, false, "  /  /  "},
  };
  for (const DateCase& c : cases) {
    SETCENTURY(c.century);
    EXPECT_EQ(TRANSFORM(c.date, ""), c.expected);
  }
}

TEST(Transform, Logicals) {
  EXPECT_EQ(TRANSFORM(true, ""), "T");
  EXPECT_EQ(TRANSFORM(false, ""), "F");
}

TEST(Picture, FunctionsAndTemplate) {
  struct PictureCase {
    const char* text;
    bool exchange, blank_zero;
    const char* mask;
  };
  const PictureCase cases[] = {
      {"@ez R$ 999,999.99", true, true, "R$ 999,999.99"},
      {"@EZ 99999", true, true, "99999"},
      {"@z 999", false, true, "999"},
      {"@E 999", true, false, "999"},
      {"999,999.99", false, false, "999,999.99"},
      {"@ez", true, true, ""},
      {"", false, false, ""},
  };
  for (const PictureCase& c : cases) {
    Picture p = parse_picture(c.text);
    EXPECT_EQ(p.exchange_marks, c.exchange) << c.text;
    EXPECT_EQ(p.blank_zero, c.blank_zero) << c.text;
    EXPECT_EQ(p.mask, c.mask) << c.text;
  }
}

}  // namespace
}  // namespace rt
