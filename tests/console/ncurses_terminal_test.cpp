// How the driver draws the 16 colour numbers on terminals with 16, 8 and no
// colours.
#include "runtime/console/ncurses_terminal.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

using rt::CursesColor;
using rt::make_attr;

// curses colour numbers
constexpr int kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7;

TEST(CursesColor, Renditions) {
  struct Case {
    int fg, bg, colors;
    CursesColor expected;
  };
  const Case cases[] = {
      {15, 4, 256, {kWhite + 8, kRed, false, false}},  // W+/R
      {15, 1, 16, {kWhite + 8, kBlue, false, false}},  // W+/B
      {1, 0, 16, {kBlue, kBlack, false, false}},
      {4, 0, 16, {kRed, kBlack, false, false}},
      {6, 0, 16, {kYellow, kBlack, false, false}},  // brown
      {3, 5, 16, {kCyan, kMagenta, false, false}},
      {2, 15, 256, {kGreen, kWhite + 8, false, false}},
      {14, 9, 16, {kYellow + 8, kBlue + 8, false, false}},
      {0, 7, 8, {kBlack, kWhite, false, false}},
      {15, 4, 8, {kWhite, kRed, true, false}},     // bright foreground: bold
      {2, 15, 8, {kGreen, kWhite, false, false}},  // bright background: its base colour
      {8, 0, 8, {kBlack, kBlack, true, false}},
      {12, 14, 8, {kRed, kYellow, true, false}},
      {0, 7, 0, {-1, -1, false, true}},  // no colours: reverse video
      {15, 0, 0, {-1, -1, true, false}},
      {7, 8, 2, {-1, -1, false, false}},
      {15, 4, 0, {-1, -1, true, true, false}},  // W+/R
      {15, 1, 0, {-1, -1, true, false, true}},  // W+/B: underline
      {2, 15, 0, {-1, -1, false, true, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rt::curses_color(make_attr(c.fg, c.bg), c.colors), c.expected)
        << c.fg << "/" << c.bg << " on " << c.colors;
}

TEST(CursesColor, SixteenColoursKeepEveryAttributeApart) {
  std::set<std::tuple<int, int, bool>> seen;
  for (int a = 0; a < 256; ++a) {
    CursesColor c = rt::curses_color(static_cast<rt::Attr>(a), 16);
    EXPECT_TRUE(c.fg >= 0 && c.fg < 16 && c.bg >= 0 && c.bg < 16);
    seen.insert({c.fg, c.bg, c.bold});
  }
  EXPECT_EQ(seen.size(), 256u);
}

TEST(CursesColor, EightColoursStayInRange) {
  std::set<std::tuple<int, bool>> foregrounds;
  for (int a = 0; a < 256; ++a) {
    CursesColor c = rt::curses_color(static_cast<rt::Attr>(a), 8);
    EXPECT_TRUE(c.fg >= 0 && c.fg < 8 && c.bg >= 0 && c.bg < 8);
    foregrounds.insert({c.fg, c.bold});
  }
  EXPECT_EQ(foregrounds.size(), 16u);  // all 16 foregrounds still differ
}

// Without colours the pairs the program sets side by side still differ: the
// highlight and the edited field from the cells around them, the selected button
// from its box.
TEST(CursesColor, NoColoursKeepThePairsOfTheScreenApart) {
  struct Pair {
    const char* where;
    int fg1, bg1, fg2, bg2;
  };
  const Pair pairs[] = {
      {"grid highlight", 15, 4, 0, 7},
      {"edited field", 15, 4, 2, 15},
      {"edited field and its label", 15, 4, 0, 7},
      {"selected button", 15, 1, 15, 4},
  };
  for (const Pair& p : pairs)
    EXPECT_NE(rt::curses_color(make_attr(p.fg1, p.bg1), 0), rt::curses_color(make_attr(p.fg2, p.bg2), 0))
        << p.where;
}

}  // namespace
