// The console: the screen buffer, the colour setting, the cursor, the saved-screen
// slot and the keyboard queue, behind the runtime's screen functions. Everything
// drawn lands in the buffer; the terminal driver shows it when the program waits
// for a key.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/code_page.h"
#include "runtime/console/colors.h"
#include "runtime/console/keyboard.h"
#include "runtime/console/screen.h"
#include "runtime/console/terminal.h"
#include "runtime/core/current_state.h"
#include "runtime/core/value.h"

namespace rt {

// Thrown when the terminal's input is gone and no handler ended the program.
struct InputLost : std::exception {
  const char* what() const noexcept override { return "terminal input lost"; }
};

// The console's share of the process-wide state. One rt::Runtime
// (runtime/process/runtime.h) owns it; console() is the current one.
struct Console {
  Screen screen{25, 80};
  ColorSetting colors;
  Keyboard keyboard;
  std::unique_ptr<Terminal> terminal;
  std::optional<Screen> saved;  // the one saved-screen slot
  // Called when the terminal's input is gone for good; should end the program
  // (InputLost is thrown if it returns).
  std::function<void()> on_input_lost;
  // Called with a deferred termination signal (see signals.h); should end the
  // program (the signal's default action follows if it returns).
  std::function<void(int)> on_signal;
  // Called just before the buffer goes to the terminal: what the screen is
  // about to show as done must be made to last first.
  std::function<void()> before_output;
  CodePage text_page = CodePage::k437;  // the code page of the table's texts
};

// The current runtime's console. REQUIRES: an rt::Runtime exists.
inline Console& console() { return *CurrentState<Console>::state; }

// Puts `terminal` in charge; the console takes the window's size and is cleared.
void install_terminal(std::unique_ptr<Terminal> terminal);
// Shows the buffer on the terminal now (after before_output).
void present();

// Screen functions, as the application calls them.
int MAXROW();
int MAXCOL();
// Makes the console `rows` × `cols` when the window is at least that large;
// otherwise it stays the window's size and the result is false.
bool SETMODE(int rows, int cols);
// Clears the whole screen (or the rectangle) to blanks in the standard colour.
void SCROLL();
void SCROLL(int top, int left, int bottom, int right, int lines = 0);
void SETPOS(int row, int col);
int ROW();
int COL();
void DEVPOS(int row, int col);
// Writes the value's text at the cursor in the standard colour, or in `color`
// (a colour pair) when given; the cursor ends just after the text.
void DEVOUT(const Value& value, std::optional<std::string_view> color = std::nullopt);
// Writes at a position without moving the cursor, in `attr` (for widgets);
// `glyphs` says which character set the bytes are in (a table's text is
// shown in the table's code page).
void DISPOUTAT(int row, int col, std::string_view text, Attr attr, Glyphs glyphs = Glyphs::kScreen);
// The current colour string; with an argument, applies it ("" resets) and
// returns the previous one.
std::string SETCOLOR();
std::string SETCOLOR(std::string_view colors);
// The cursor shape; with an argument, sets it and returns the previous one.
int SETCURSOR();
int SETCURSOR(int shape);

// The saved-screen slot: save fills it (dropping what it held), restore puts the
// cells and the cursor position back and empties it; restore of an empty slot
// does nothing.
void XSAVESCREEN();
void XRESTSCREEN();

// Keyboard functions.
int INKEY(std::optional<double> wait_seconds = std::nullopt, int mask = kInkeyKeyboard);
int LASTKEY();
void KEYBOARD(std::string_view text);
// Waits until a key is pending and leaves it for the next INKEY; the screen is
// shown meanwhile.
void wait_for_key();
int MROW();
int MCOL();

}  // namespace rt
