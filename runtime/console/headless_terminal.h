// A terminal for tests: keys come from a script, and what the program shows is
// kept as a Screen to inspect. A script is a list of steps; each step is either
// a burst of keys, delivered together when the program next waits for a key, or
// a check run on the presented screen at that wait. When the script is used up,
// the next wait reports that the input is gone.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "runtime/console/terminal.h"

namespace rt {

class HeadlessTerminal : public Terminal {
 public:
  using Check = std::function<void(const Screen&)>;

  explicit HeadlessTerminal(int rows = 25, int cols = 80) : rows_(rows), cols_(cols) {}

  // One step per key: each is delivered at its own wait.
  HeadlessTerminal& keys(std::initializer_list<int> codes);
  // Printable text, one key per character.
  HeadlessTerminal& text(std::string_view chars);
  // Keys typed all at once: delivered together at one wait (typed ahead).
  HeadlessTerminal& burst(std::initializer_list<int> codes);
  // A mouse click at a console position.
  HeadlessTerminal& click(int row, int col);
  // A check on the screen the program presents at the wait where the script reaches it.
  HeadlessTerminal& check(Check fn);
  // Changes the window size (as a resize would), effective at once.
  void resize(int rows, int cols);

  // The last screen presented.
  const Screen& presented() const { return presented_; }
  // How many times the program waited for a key.
  int waits() const { return waits_; }
  bool script_done() const { return steps_.empty(); }

  int rows() const override { return rows_; }
  int cols() const override { return cols_; }
  void present(const Screen& screen) override;
  bool read_events(int timeout_ms, std::vector<InputEvent>& out) override;
  void discard_input() override {}

 private:
  struct Step {
    std::vector<InputEvent> events;
    Check check;
  };
  std::deque<Step> steps_;
  Screen presented_;
  int rows_, cols_;
  int waits_ = 0;
};

}  // namespace rt
