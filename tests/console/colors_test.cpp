// Colour strings: numbers and letter forms, empty slots, the reset with "",
// and SETCOLOR's text giving back exactly the colours it was read from.
#include "runtime/console/colors.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "tests/console/console_fixture.h"

namespace rt {
namespace {

// Checks colour strings against attributes built by number, foreground first. The first two tests
// are tables over functions that take all their input as arguments. The SETCOLOR tests go through
// the fixture's console instead, where order matters: each call with a string replaces the setting
// that the next call reports.
constexpr Attr a(int fg, int bg) { return make_attr(fg, bg); }

TEST(Colors, Pairs) {
  struct Case {
    const char* text;
    std::optional<Attr> expected;
  };
  const Case cases[] = {
      {"00/07", a(0, 7)},  {"15/4", a(15, 4)},   {"2/15", a(2, 15)},    {"0/15", a(0, 15)},
      {"15/1", a(15, 1)},  {"W+/R", a(15, 4)},   {"W+/B", a(15, 1)},    {"N/W", a(0, 7)},
      {"GR+/B", a(14, 1)}, {"BG/N", a(3, 0)},    {"RB/G", a(5, 2)},     {"W*/N", a(7, 8)},
      {"R/BG", a(4, 3)},   {" w+/r ", a(15, 4)}, {"gr/n", a(6, 0)},     {"N+/N", a(8, 0)},
      {"", std::nullopt},  {"  ", std::nullopt}, {"Q/Z", std::nullopt}, {"7/x1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_color_pair(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Colors, StringsOnTopOfASetting) {
  using Slots = std::array<Attr, 5>;
  const ColorSetting defaults;
  const ColorSetting app = apply_color_string(defaults, "00/07,15/4,,,2/15");
  struct Case {
    ColorSetting base;
    const char* text;
    Slots expected;
  };
  // An empty slot keeps what the base has: ",W+/B" on app changes only the second slot. A wholly
  // blank string resets all five, and a sixth pair is ignored.
  const Case cases[] = {
      // slots 3 and 4 are empty in the string and keep the defaults, black on black
      {defaults, "00/07,15/4,,,2/15", {a(0, 7), a(15, 4), a(0, 0), a(0, 0), a(2, 15)}},
      {defaults, "", {a(7, 0), a(0, 7), a(0, 0), a(0, 0), a(0, 7)}},
      {app, "", {a(7, 0), a(0, 7), a(0, 0), a(0, 0), a(0, 7)}},
      {app, "  ", {a(7, 0), a(0, 7), a(0, 0), a(0, 0), a(0, 7)}},
      {app, "W+/R", {a(15, 4), a(15, 4), a(0, 0), a(0, 0), a(2, 15)}},
      {app, ",W+/B", {a(0, 7), a(15, 1), a(0, 0), a(0, 0), a(2, 15)}},
      {app, ",,,,N/W", {a(0, 7), a(15, 4), a(0, 0), a(0, 0), a(0, 7)}},
      {app, "nonsense,1/2", {a(0, 7), a(1, 2), a(0, 0), a(0, 0), a(2, 15)}},  // a bad slot is kept
      {app, "1/1,2/2,3/3,4/4,5/5,6/6", {a(1, 1), a(2, 2), a(3, 3), a(4, 4), a(5, 5)}},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_color_string(c.base, c.text).slots, c.expected) << c.text;
}

using SetcolorTest = ConsoleTest;

TEST_F(SetcolorTest, TextRestoresTheSameColours) {
  for (const char* colors :
       {"", "00/07,15/4,,,2/15", "W*/N,GR+/B,BG/N,N/W,W+/R", "15/15,8/8,0/9,7/14,12/10"}) {
    SETCOLOR(colors);
    const ColorSetting wanted = console().colors;
    const std::string text = SETCOLOR();
    // Overwrites all five slots, so a match below cannot come from leftovers.
    SETCOLOR("1/2,3/4,5/6,7/8,9/10");
    SETCOLOR(text);
    EXPECT_TRUE(console().colors == wanted) << '"' << colors << "\" read back as " << text;
  }
}

TEST_F(SetcolorTest, ReturnsThePreviousSetting) {
  SETCOLOR("00/07,15/4,,,2/15");
  const std::string browse = SETCOLOR();
  EXPECT_EQ(SETCOLOR(""), browse);
  EXPECT_TRUE(console().colors == ColorSetting{});
  SETCOLOR(browse);
  // The fifth pair of the string.
  EXPECT_EQ(console().colors[kUnselected], a(2, 15));
}

}  // namespace
}  // namespace rt
