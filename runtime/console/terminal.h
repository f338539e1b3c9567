// The terminal driver interface: the only way the console reaches a display
// and a keyboard. A driver renders the screen buffer and turns what the user
// types into key events; it never decides what is on the screen.
#pragma once

#include <vector>

#include "runtime/console/screen.h"

namespace rt {

struct InputEvent {
  int key = 0;
  int row = -1, col = -1;  // console position of a mouse event
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // The window's size in cells.
  virtual int rows() const = 0;
  virtual int cols() const = 0;

  // Makes the display show `screen` (cells and cursor). Called only when the
  // program is about to wait for a key; sends only what changed.
  virtual void present(const Screen& screen) = 0;

  // Waits up to `timeout_ms` (negative: without limit, 0: not at all) for input
  // and appends the decoded events to `out`. Returns false when the input is
  // gone for good (the terminal closed, or a test script ran out).
  virtual bool read_events(int timeout_ms, std::vector<InputEvent>& out) = 0;

  // Drops input the terminal has delivered that nobody has read yet.
  virtual void discard_input() = 0;
};

}  // namespace rt
