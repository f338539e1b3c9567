// The read loop of a terminal driver: decode what is held, wait for more (no
// longer than the escape delay while a sequence is unfinished), read, and so
// on until an event, the time limit, a wake-up or the end of the input.
#include "runtime/console/key_reader.h"

#include <algorithm>
#include <chrono>

namespace rt {

namespace {

class SteadyInputClock final : public InputClock {
 public:
  int64_t now_ms() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

int clamp_ms(int64_t ms) { return static_cast<int>(std::clamp<int64_t>(ms, 0, INT32_MAX)); }

}  // namespace

const InputClock& steady_input_clock() {
  static const SteadyInputClock clock;
  return clock;
}

void KeyReader::read_bytes() {
  std::string bytes;
  if (!source_.read(bytes)) ended_ = true;
  if (bytes.empty()) return;
  decoder_.feed(bytes);
  last_input_ = clock_.now_ms();
}

void KeyReader::decode(std::vector<InputEvent>& out, const Hooks& hooks) {
  // Once the escape delay has passed without more input (or there will be no
  // more), an unfinished sequence is all there is.
  bool stale = decoder_.pending() && since_input() >= kEscapeDelayMs;
  while (auto e = decoder_.next(stale || ended_))
    if (!hooks.keep || hooks.keep(*e)) out.push_back(*e);
}

bool KeyReader::read_events(int timeout_ms, std::vector<InputEvent>& out, const Hooks& hooks) {
  const size_t before = out.size();
  const int64_t start = clock_.now_ms();
  bool waited = false;
  for (;;) {
    decode(out, hooks);
    if (out.size() > before) return true;
    if (ended_) return false;
    const int64_t spent = clock_.now_ms() - start;
    if (waited && timeout_ms >= 0 && spent >= timeout_ms) return true;

    int wait = timeout_ms < 0 ? -1 : clamp_ms(timeout_ms - spent);
    const bool holding = decoder_.pending();
    if (holding) {
      int left = clamp_ms(kEscapeDelayMs - since_input());
      wait = wait < 0 ? left : std::min(wait, left);
    }
    ByteSource::Wait what = source_.wait(wait, !holding);
    waited = true;
    switch (what) {
      case ByteSource::Wait::kInput:
        read_bytes();
        break;
      case ByteSource::Wait::kWoken:
        if (hooks.woken && hooks.woken()) return true;
        break;
      case ByteSource::Wait::kGone:
        ended_ = true;
        break;
      case ByteSource::Wait::kTimeout:
        break;
    }
  }
}

void KeyReader::discard() {
  for (bool more = true; more && !ended_;) {
    switch (source_.wait(0, false)) {
      case ByteSource::Wait::kInput:
        read_bytes();
        break;
      case ByteSource::Wait::kWoken:
        break;  // the driver looks at what woke it on its next read
      case ByteSource::Wait::kGone:
        ended_ = true;
        more = false;
        break;
      case ByteSource::Wait::kTimeout:
        more = false;
        break;
    }
  }
  while (decoder_.pending() && !ended_) {
    int64_t left = kEscapeDelayMs - since_input();
    if (left <= 0) break;
    ByteSource::Wait what = source_.wait(clamp_ms(left), false);
    if (what == ByteSource::Wait::kWoken) continue;
    if (what != ByteSource::Wait::kInput) break;
    read_bytes();
    while (decoder_.next(false)) {
    }
  }
  decoder_.clear();
}

}  // namespace rt
