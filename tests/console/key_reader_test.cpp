// The driver's read loop over a script of bytes that arrive at given moments
// of a fake clock: the escape delay (a lone ESC is Esc only once the delay has
// passed without more input; a sequence split across reads within it is one
// key), the time limit of a read, and the input dropped by a discard.
#include "runtime/console/key_reader.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "runtime/console/keys.h"

namespace rt {
namespace {

// Bytes that arrive at moments of a clock that moves only while the reader waits.
class ScriptedInput final : public ByteSource, public InputClock {
 public:
  struct Arrival {
    int64_t at_ms;
    std::string bytes;
  };
  explicit ScriptedInput(std::vector<Arrival> script) : script_(script.begin(), script.end()) {}

  int64_t now_ms() const override { return now_; }

  Wait wait(int timeout_ms, bool for_key) override {
    key_waits_ += for_key;
    if (!arrived_.empty()) return Wait::kInput;
    if (script_.empty()) {
      if (timeout_ms < 0) return Wait::kGone;  // nothing will ever come
      now_ += timeout_ms;
      return Wait::kTimeout;
    }
    if (timeout_ms >= 0 && script_.front().at_ms > now_ + timeout_ms) {
      now_ += timeout_ms;
      return Wait::kTimeout;
    }
    now_ = std::max(now_, script_.front().at_ms);
    arrived_ += script_.front().bytes;
    script_.pop_front();
    return Wait::kInput;
  }

  bool read(std::string& out) override {
    out += arrived_;
    arrived_.clear();
    return true;
  }

  int key_waits() const { return key_waits_; }

 private:
  std::deque<Arrival> script_;
  std::string arrived_;
  int64_t now_ = 0;
  int key_waits_ = 0;
};

// A key and the moment of the fake clock at which the read returned it.
struct Timed {
  int key;
  int64_t at_ms;
  friend bool operator==(const Timed&, const Timed&) = default;
};

std::ostream& operator<<(std::ostream& os, const Timed& t) { return os << t.key << "@" << t.at_ms; }

// Reads without a time limit until the script has run out.
std::vector<Timed> read_all(const std::vector<ScriptedInput::Arrival>& script) {
  ScriptedInput input(script);
  KeyReader reader(input, input, KeyDecoder());
  std::vector<Timed> got;
  std::vector<InputEvent> events;
  while (reader.read_events(-1, events)) {
    for (const InputEvent& e : events) got.push_back({e.key, input.now_ms()});
    events.clear();
  }
  return got;
}

TEST(KeyReader, EscapeDelay) {
  struct Case {
    const char* what;
    std::vector<ScriptedInput::Arrival> script;
    std::vector<Timed> expected;
  };
  constexpr int kDelay = kEscapeDelayMs;
  const Case cases[] = {
      {"a lone ESC is Esc once the delay has passed", {{0, "\x1b"}}, {{key::kEsc, kDelay}}},
      {"ESC, then [A within the delay: Up", {{0, "\x1b"}, {kDelay - 1, "[A"}}, {{key::kUp, kDelay - 1}}},
      {"ESC [, then A within the delay: Up", {{0, "\x1b["}, {kDelay - 1, "A"}}, {{key::kUp, kDelay - 1}}},
      {"the delay counts from the last byte",
       {{0, "\x1b["}, {kDelay - 1, "5;5"}, {2 * kDelay - 2, "~"}},
       {{key::kCtrlPgUp, 2 * kDelay - 2}}},
      {"[A after the delay: Esc, then the letters",
       {{0, "\x1b"}, {kDelay + 1, "[A"}},
       {{key::kEsc, kDelay}, {'[', kDelay + 1}, {'A', kDelay + 1}}},
      {"an unfinished sequence gives way after the delay, the next key comes whole",
       {{0, "\x1b[1;"}, {kDelay + 5, "x"}},
       {{'x', kDelay + 5}}},
      {"ESC ESC: Esc at once, the second after the delay",
       {{0, "\x1b\x1b"}},
       {{key::kEsc, 0}, {key::kEsc, kDelay}}},
      {"keys whole at once need no delay", {{7, "a\x1b[Bz"}}, {{'a', 7}, {key::kDown, 7}, {'z', 7}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_all(c.script), c.expected) << c.what;
}

// A read with a time limit shorter than the delay returns without the Esc,
// which the next read then delivers.
TEST(KeyReader, ATimeLimitShorterThanTheDelay) {
  ScriptedInput input({{0, "\x1b"}});
  KeyReader reader(input, input, KeyDecoder());
  std::vector<InputEvent> events;
  EXPECT_TRUE(reader.read_events(10, events));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(input.now_ms(), 10);
  EXPECT_TRUE(reader.read_events(-1, events));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, key::kEsc);
  EXPECT_EQ(input.now_ms(), kEscapeDelayMs);
}

// Only a wait with nothing unfinished held is a wait for the user's next key.
TEST(KeyReader, WaitsForAKeyOnlyWithNothingHeld) {
  ScriptedInput input({{0, "\x1b"}, {10, "[A"}, {100, "q"}});
  KeyReader reader(input, input, KeyDecoder());
  std::vector<InputEvent> events;
  ASSERT_TRUE(reader.read_events(-1, events));  // Up: one wait for a key, one for the rest
  EXPECT_EQ(input.key_waits(), 1);
  ASSERT_TRUE(reader.read_events(-1, events));  // q
  EXPECT_EQ(input.key_waits(), 2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].key, key::kUp);
  EXPECT_EQ(events[1].key, 'q');
}

// A discard drops what came and a sequence whose tail arrives within the
// delay, so nothing of it comes later as letters.
TEST(KeyReader, DiscardWaitsForTheRestOfASequence) {
  ScriptedInput input({{0, "ab\x1b"}, {20, "[A"}, {500, "z"}});
  KeyReader reader(input, input, KeyDecoder());
  std::vector<InputEvent> events;
  ASSERT_EQ(input.wait(0, false), ByteSource::Wait::kInput);  // the first bytes are there
  reader.discard();
  EXPECT_EQ(input.now_ms(), 20);
  ASSERT_TRUE(reader.read_events(-1, events));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, 'z');
}

// The end of the input ends the read; a held ESC is Esc first.
TEST(KeyReader, EndOfInput) {
  ScriptedInput input({{0, "\x1b"}});
  KeyReader reader(input, input, KeyDecoder());
  std::vector<InputEvent> events;
  EXPECT_TRUE(reader.read_events(-1, events));
  EXPECT_FALSE(reader.read_events(-1, events));
  EXPECT_TRUE(reader.ended());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].key, key::kEsc);
}

}  // namespace
}  // namespace rt
