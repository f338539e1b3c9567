// The keyboard queue (keyboard.h): INKEY's waits, the typed keys and the queued
// text, and the last key taken.
#include "runtime/console/keyboard.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/console/signals.h"

namespace rt {

namespace {
bool wanted(const InputEvent& e, int mask) {
  if (key::is_mouse(e.key)) return (mask & kInkeyMouseLeft) && e.key == key::kLeftButtonDown;
  return mask & kInkeyKeyboard;
}
}  // namespace

namespace {

// A noted termination signal goes to the program's handler, or ends the
// process as the signal would have.
void hand_on_signal() {
  int sig = pending_signal();
  if (sig == 0) return;
  clear_pending_signal();
  if (console().on_signal) console().on_signal(sig);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

bool Keyboard::pull(int timeout_ms) {
  Console& con = console();
  hand_on_signal();
  if (!con.terminal) return false;
  if (timeout_ms != 0) present();
  std::vector<InputEvent> events;
  bool alive = con.terminal->read_events(timeout_ms, events);
  hand_on_signal();
  typed_.insert(typed_.end(), events.begin(), events.end());
  if (!alive && events.empty() && timeout_ms != 0) {
    if (con.on_input_lost) con.on_input_lost();
    throw InputLost();
  }
  return !events.empty();
}

std::optional<InputEvent> Keyboard::take_typed(int mask) {
  while (!typed_.empty()) {
    InputEvent e = typed_.front();
    typed_.pop_front();
    if (wanted(e, mask)) return e;
  }
  return std::nullopt;
}

int Keyboard::inkey(std::optional<double> wait_seconds, int mask) {
  while (queued_pos_ < queued_.size()) {
    int code = static_cast<unsigned char>(queued_[queued_pos_++]);
    if (queued_pos_ == queued_.size()) {
      queued_.clear();
      queued_pos_ = 0;
    }
    last_key_ = code;
    if (code != 0) return code;
    // A queued 0 only clears the last key. A caller that waits is waiting for a
    // real key, so it goes on looking; one that does not wait sees "no key".
    if (!wait_seconds) return 0;
  }
  if (typed_.empty()) pull(0);
  if (auto e = take_typed(mask)) return take(*e);
  if (!wait_seconds) return 0;
  bool forever = *wait_seconds <= 0;
  using clock = std::chrono::steady_clock;
  constexpr double kLongestWait = 1e9;  // seconds; keeps the millisecond count in range
  const auto deadline =
      clock::now() +
      std::chrono::milliseconds(forever ? 0 : std::llround(std::min(*wait_seconds, kLongestWait) * 1000));
  for (;;) {
    int timeout = -1;
    if (!forever) {
      // Events dropped by the mask must not stretch the wait beyond its limit.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
      timeout = static_cast<int>(std::clamp<long long>(left.count(), 1, INT_MAX));
    }
    if (!pull(timeout)) {
      if (!forever) return 0;
      if (!console().terminal) return 0;
      continue;
    }
    if (auto e = take_typed(mask)) return take(*e);
    if (!forever && clock::now() >= deadline) return 0;
  }
}

int Keyboard::take(const InputEvent& e) {
  last_key_ = e.key;
  if (key::is_mouse(e.key)) {
    mouse_row_ = e.row;
    mouse_col_ = e.col;
  }
  return e.key;
}

void Keyboard::stuff(std::string_view text) {
  typed_.clear();
  if (console().terminal) {
    console().terminal->discard_input();
  }
  queued_ = std::string(text);
  queued_pos_ = 0;
}

bool Keyboard::key_pending(int mask) {
  if (queued_pos_ < queued_.size()) return true;
  if (typed_.empty()) pull(0);
  // Events INKEY would drop are dropped here, so "pending" means INKEY delivers one.
  while (!typed_.empty() && !wanted(typed_.front(), mask)) typed_.pop_front();
  return !typed_.empty();
}

void Keyboard::wait_pending(int mask) {
  while (!key_pending(mask)) {
    pull(-1);
    if (!console().terminal) return;
  }
}

void Keyboard::reset() {
  typed_.clear();
  queued_.clear();
  queued_pos_ = 0;
  last_key_ = 0;
  mouse_row_ = mouse_col_ = -1;
}

}  // namespace rt
