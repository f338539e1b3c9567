// A small program on the real terminal driver, for the driver's end-to-end
// test: a frame and coloured texts, hostile bytes after the first key, and an
// echo of every key code it takes. 'c' shows the cursor, 'h' hides it, 'q'
// ends. With DEMO_IGNORE_HUP set, a hang-up is noticed only as lost input
// (exit code 3).
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/console/colors.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/process/runtime.h"
#include "runtime/widgets/dispbox.h"

namespace {

rt::Attr color(const char* pair) { return rt::parse_color_pair(pair).value_or(rt::kWhiteOnBlack); }

void draw() {
  rt::SETCOLOR("W/N");
  rt::SCROLL();
  rt::DISPOUTAT(0, 0, "console demo", color("0/7"));
  rt::draw_frame(1, 2, 5, 30, rt::kFrameDouble, color("W+/R"));
  rt::DISPOUTAT(3, 4, "Pedido", color("W+/R"));
  rt::DISPOUTAT(7, 2, "blue", color("1/0"));
  rt::DISPOUTAT(7, 8, "red", color("4/0"));
  rt::DISPOUTAT(7, 13, "brown", color("6/0"));
  rt::DISPOUTAT(7, 20, "yellow on blue", color("14/1"));
  rt::DISPOUTAT(7, 36, "black on white", color("0/7"));
  rt::DISPOUTAT(22, 0, "bottom row 22", color("2/15"));
  rt::DISPOUTAT(24, 70, "last \xDB\xDB\xDB\xDB\xB0", color("W+/B"));
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  if (std::getenv("DEMO_IGNORE_HUP")) ::signal(SIGHUP, SIG_IGN);
  rt::Runtime runtime;
  if (std::string why; !runtime.open_terminal(why)) {
    std::fprintf(stderr, "console_demo: %s\n", why.c_str());
    return 2;
  }
  rt::SETMODE(25, 80);
  draw();
  rt::SETCURSOR(rt::kCursorNone);

  for (int count = 1;; ++count) {
    int key = 0;
    try {
      key = rt::INKEY(0, rt::kInkeyAll);
    } catch (const rt::InputLost&) {
      rt::console().terminal.reset();
      return 3;
    }
    if (key == 'q') break;
    if (count == 1) rt::DISPOUTAT(10, 2, "X\x1b[2J\x07\x9bY", color("7/0"));
    if (key == 'c') {
      rt::SETCURSOR(rt::kCursorNormal);
      rt::SETPOS(12, 5);
    }
    if (key == 'h') rt::SETCURSOR(rt::kCursorNone);
    std::string echo = "key #" + std::to_string(count) + ": " + std::to_string(key);
    if (rt::key::is_mouse(key))
      echo += " at " + std::to_string(rt::MROW()) + "," + std::to_string(rt::MCOL());
    echo.resize(40, ' ');
    rt::DISPOUTAT(9, 0, echo, color("7/0"));
  }

  rt::SETCOLOR("");
  rt::SCROLL();
  rt::present();
  rt::console().terminal.reset();  // restores the terminal
  return 0;
}
