// Padding, zero-filled numbers, repetition and lengths.
#include "runtime/text/strings.h"

#include <gtest/gtest.h>

#include <string>

namespace rt {
namespace {

// Compares whole results of the fixed-width text functions, so one blank, zero or star too many
// fails the test. The tests walk local tables of inputs and expected values through padding, zero
// filling, repetition and length, and share no state.
TEST(Strings, Padding) {
  // This text is 78 characters long, so centring it in 80 leaves one blank on each side.
  const std::string help = "<Insert>inclui   <ENTER>altera   <Del>apaga   <BaskSpace>zera tudo   <ESC>sair";
  const std::string ninety(90, 'a');
  struct Case {
    std::string text;
    int width;
    std::string center, right, left;
  };
  const Case cases[] = {
      {"abc", 8, "  abc   ", "abc     ", "     abc"},  // odd free space: the extra one after
      {"ab", 6, "  ab  ", "ab    ", "    ab"},
      {"", 3, "   ", "   ", "   "},
      {"abc", 3, "abc", "abc", "abc"},
      {"abcdef", 4, "abcd", "abcd", "abcd"},  // cut to the first positions
      {ninety, 80, ninety.substr(0, 80), ninety.substr(0, 80), ninety.substr(0, 80)},
      {help, 80, " " + help + " ", help + "  ", "  " + help},
      {"abc", 0, "", "", ""},
      {"abc", -1, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.width);
    EXPECT_EQ(PADC(c.text, c.width), c.center);
    EXPECT_EQ(PADR(c.text, c.width), c.right);
    EXPECT_EQ(PADL(c.text, c.width), c.left);
  }
  // Three free positions with a fill of its own: one star goes before the text and two after.
  EXPECT_EQ(PADC("ab", 5, '*'), "*ab**");
}

// Rounding comes before filling: 7.5 in width 3 without decimals gives "008". A minus takes the
// first position and the zeros follow it, and a number wider than the field gives stars.
TEST(Strings, Strzero) {
  struct Case {
    double n;
    int width, decimals;
    const char* expected;
  };
  const Case cases[] = {
      {7, 10, 0, "0000000007"}, {1, 10, 0, "0000000001"},
      {0, 3, 0, "000"},         {123, 2, 0, "**"},
      {-7, 5, 0, "-0007"},      {3.5, 6, 1, "0003.5"},
      {7.5, 3, 0, "008"},       {1234567890, 10, 0, "1234567890"},
  };
  for (const Case& c : cases) EXPECT_EQ(STRZERO(c.n, c.width, c.decimals), c.expected) << c.n;
}

// Counts of zero or below give an empty text instead of failing.
TEST(Strings, ReplicateSpaceLen) {
  EXPECT_EQ(REPLICATE("ab", 3), "ababab");
  EXPECT_EQ(REPLICATE(" ", 80), std::string(80, ' '));
  EXPECT_EQ(REPLICATE("x", 0), "");
  EXPECT_EQ(REPLICATE("x", -2), "");
  EXPECT_EQ(REPLICATE("", 5), "");
  EXPECT_EQ(SPACE(5), "     ");
  EXPECT_EQ(SPACE(0), "");
  EXPECT_EQ(SPACE(-1), "");

  struct Case {
    Value v;
    int expected;
  };
  // LEN counts characters or elements; a number, a logical and an empty Value give 0.
  const Case cases[] = {
      {"abc", 3},        {"", 0},      {SPACE(20), 20}, {make_array({1, 2, 3, 4, 5, 6}), 6},
      {make_array(), 0}, {Array{}, 0}, {42, 0},         {Value{}, 0},
      {true, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LEN(c.v), c.expected) << type_name(c.v.type());
}

}  // namespace
}  // namespace rt
