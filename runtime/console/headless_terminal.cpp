// The headless terminal of the tests (headless_terminal.h): scripted keys in,
// the screen kept for inspection at each step.
#include "runtime/console/headless_terminal.h"

namespace rt {

HeadlessTerminal& HeadlessTerminal::keys(std::initializer_list<int> codes) {
  for (int code : codes) steps_.push_back({{InputEvent{code}}, nullptr});
  return *this;
}

HeadlessTerminal& HeadlessTerminal::text(std::string_view chars) {
  // The cast keeps bytes above 0x7F positive where char is signed: 0x84 gives 132, not -124, and
  // negative codes are function keys.
  for (char c : chars) steps_.push_back({{InputEvent{static_cast<unsigned char>(c)}}, nullptr});
  return *this;
}

HeadlessTerminal& HeadlessTerminal::burst(std::initializer_list<int> codes) {
  Step step;
  for (int code : codes) step.events.push_back(InputEvent{code});
  steps_.push_back(std::move(step));
  return *this;
}

HeadlessTerminal& HeadlessTerminal::click(int row, int col) {
  steps_.push_back({{InputEvent{1002, row, col}}, nullptr});
  return *this;
}

HeadlessTerminal& HeadlessTerminal::check(Check fn) {
  steps_.push_back({{}, std::move(fn)});
  return *this;
}

void HeadlessTerminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
}

void HeadlessTerminal::present(const Screen& screen) { presented_ = screen; }

bool HeadlessTerminal::read_events(int timeout_ms, std::vector<InputEvent>& out) {
  // A poll leaves the script and the wait count untouched, and returns true because false would
  // mean the input is gone.
  if (timeout_ms == 0) return true;  // typed-ahead keys arrive only in bursts at a wait
  ++waits_;
  // Checks use up no wait of their own: check, check, key runs both checks and delivers the key in
  // one call.
  while (!steps_.empty() && steps_.front().check) {
    // Taken off the script before it runs, so a check that adds steps or asks script_done() sees
    // only what remains.
    Check fn = std::move(steps_.front().check);
    steps_.pop_front();
    fn(presented_);
  }
  // Reached after trailing checks have run, so a script ending in a check still runs it before the
  // input ends.
  if (steps_.empty()) return false;
  for (const InputEvent& e : steps_.front().events) out.push_back(e);
  steps_.pop_front();
  return true;
}

}  // namespace rt
