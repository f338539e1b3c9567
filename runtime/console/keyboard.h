// The keyboard queue: keys the terminal delivered that nobody has taken yet,
// plus at most one queued text (KEYBOARD) whose characters are taken first.
// The last-key value is the code of the last key taken; taking a queued
// character 0 sets it to 0 and delivers nothing.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/terminal.h"

namespace rt {

// Event classes INKEY may deliver.
enum InkeyMask : int { kInkeyKeyboard = 128, kInkeyMouseLeft = 2, kInkeyAll = 255 };

class Keyboard {
 public:
  // Takes the next key. `wait_seconds`: nullopt returns at once, 0 waits
  // without limit, more waits that long. Returns 0 when there is none. A queued
  // character 0 sets the last key to 0 and is never returned as a key: without
  // waiting INKEY then returns 0, while waiting it goes on to the next key.
  // Events outside `mask` are dropped when reached.
  int inkey(std::optional<double> wait_seconds, int mask = kInkeyKeyboard);

  int last_key() const { return last_key_; }

  // KEYBOARD: discards everything pending (also what the terminal delivered
  // but nobody read), then queues `text`.
  void stuff(std::string_view text);

  // Whether INKEY with `mask` would take something without waiting (reads what
  // the terminal has; drops the events outside `mask` that INKEY would drop).
  // A queued character 0 counts: INKEY takes it, but returns 0.
  bool key_pending(int mask = kInkeyKeyboard);

  // Waits without limit until INKEY with `mask` would take something, and
  // takes nothing; the screen is shown meanwhile.
  void wait_pending(int mask = kInkeyKeyboard);

  // Position of the last mouse event taken (keys taken later leave it alone).
  int mouse_row() const { return mouse_row_; }
  int mouse_col() const { return mouse_col_; }

  // Forgets everything (for a new run in tests).
  void reset();

 private:
  std::optional<InputEvent> take_typed(int mask);
  int take(const InputEvent& e);
  bool pull(int timeout_ms);

  std::deque<InputEvent> typed_;
  std::string queued_;
  size_t queued_pos_ = 0;
  int last_key_ = 0;
  int mouse_row_ = -1, mouse_col_ = -1;
};

}  // namespace rt
