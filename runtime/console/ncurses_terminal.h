// The terminal driver for real terminals, on ncursesw. It renders the screen
// buffer (code page 437 glyphs as Unicode in UTF-8 locales, ASCII stand-ins
// elsewhere; the 16 colour numbers) and reads the tty itself, decoding keys and
// left clicks with KeyDecoder, the terminal description's own keys first. While
// it runs the terminal is in its keypad mode. The console occupies the window's
// top left.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/console/screen.h"
#include "runtime/console/terminal.h"

namespace rt {

// How one colour attribute is drawn: curses colour numbers (-1: no colour, on
// terminals without colours) and attributes.
struct CursesColor {
  int fg = -1, bg = -1;
  bool bold = false, reverse = false, underline = false;
  friend bool operator==(const CursesColor&, const CursesColor&) = default;
};

// The rendition of `attr` on a terminal with `colors` colours: with 16 or more
// each colour number has its own colour; with 8 a bright foreground is its base
// colour in bold and a bright background is its base colour; with fewer, bold
// for a bright foreground, underline for a blue background and reverse video for
// any other background but black. Blue is set apart because it marks selections
// (the selected button, "W+/B", in a "W+/R" box), which must not look like the
// red around them.
CursesColor curses_color(Attr attr, int colors);

class NcursesTerminal final : public Terminal {
 public:
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;
  // Restores the terminal (line modes, keypad mode and mouse reporting off,
  // attributes, cursor, main screen) and leaves it blank, the cursor top left.
  ~NcursesTerminal() override;

  int rows() const override;
  int cols() const override;
  void present(const Screen& screen) override;
  bool read_events(int timeout_ms, std::vector<InputEvent>& out) override;
  void discard_input() override;

  // Puts the terminal back as the destructor does, using only async-signal-safe calls
  // (write, tcsetattr), for error and signal exits. Does nothing when no driver
  // is open; the open driver shows nothing more afterwards.
  static void restore_terminal_now();

 private:
  struct Impl;
  friend std::unique_ptr<Terminal> open_ncurses_terminal(std::string& error);
  explicit NcursesTerminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// For test harnesses: when the environment variable below names an open
// descriptor, the driver writes there, each time it is about to wait for the
// user's next key with all that was typed read, kKeyWaitSign, the count of
// input bytes it has read so far in decimal, and kKeyWaitSignEnd. That is an
// APC string, which terminals ignore: named as the terminal itself (1), the sign
// reaches the harness in order with the screen it waits on.
inline constexpr char kKeyWaitVariable[] = "PEDIDO_KEY_WAIT_FD";
inline constexpr std::string_view kKeyWaitSign = "\x1b_pedido-key-wait;";
inline constexpr std::string_view kKeyWaitSignEnd = "\x1b\\";

// Takes over the terminal on standard input and output, or returns nullptr and
// sets `error` to a one-line cause ("standard input is not a terminal", ...) with
// the terminal untouched; the caller prefixes it with the program's name.
// REQUIRES: setlocale(LC_CTYPE, "") has run; no other driver is open.
std::unique_ptr<Terminal> open_ncurses_terminal(std::string& error);

}  // namespace rt
