// The keyboard queue on scripted terminals: typed keys, the one queued text
// taken first, KEYBOARD discarding everything, the last-key value, the queued
// character 0 that only clears it, and mouse events outside the mask.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "runtime/console/keys.h"
#include "tests/console/console_fixture.h"

namespace rt {
namespace {

using KeyboardTest = ConsoleTest;

TEST_F(KeyboardTest, TypedKeysArriveWhenWaiting) {
  term->keys({'A', 'B'});
  EXPECT_EQ(INKEY(), 0) << "nothing was typed ahead";
  EXPECT_EQ(LASTKEY(), 0);
  EXPECT_EQ(INKEY(0), 'A');
  EXPECT_EQ(LASTKEY(), 'A');
  EXPECT_EQ(INKEY(0.5), 'B');
  EXPECT_EQ(LASTKEY(), 'B');
  EXPECT_EQ(term->waits(), 2);
}

TEST_F(KeyboardTest, KeysTypedAheadAreTakenWithoutWaiting) {
  term->burst({key::kDown, key::kDown, key::kEnter});
  EXPECT_EQ(INKEY(0), key::kDown);
  EXPECT_TRUE(console().keyboard.key_pending());
  EXPECT_EQ(INKEY(), key::kDown);
  EXPECT_EQ(INKEY(), key::kEnter);
  EXPECT_FALSE(console().keyboard.key_pending());
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(LASTKEY(), key::kEnter) << "finding no key leaves the last key alone";
  EXPECT_EQ(term->waits(), 1);
}

TEST_F(KeyboardTest, WaitingInVainLeavesTheLastKey) {
  term->keys({key::kInsert}).burst({}).burst({});
  EXPECT_EQ(INKEY(0), key::kInsert);
  EXPECT_EQ(INKEY(0.01), 0);
  EXPECT_EQ(LASTKEY(), key::kInsert);
  EXPECT_EQ(INKEY(0.01, kInkeyAll), 0);
  EXPECT_EQ(LASTKEY(), key::kInsert);
}

TEST_F(KeyboardTest, QueuedTextIsTakenBeforeWaiting) {
  term->keys({'z'});
  KEYBOARD("xy");
  EXPECT_TRUE(console().keyboard.key_pending());
  EXPECT_EQ(INKEY(0), 'x');
  EXPECT_EQ(INKEY(), 'y');
  EXPECT_EQ(term->waits(), 0);
  EXPECT_EQ(INKEY(0), 'z');
  KEYBOARD(std::string(1, static_cast<char>(key::kCtrlPgDn)));
  EXPECT_EQ(INKEY(), key::kCtrlPgDn);
  EXPECT_EQ(LASTKEY(), key::kCtrlPgDn);
  KEYBOARD("\xe7");  // bytes above 127 are keys too, not negative codes
  EXPECT_EQ(INKEY(), 0xe7);
}

TEST_F(KeyboardTest, KeyboardDiscardsTypedAndQueuedKeys) {
  term->burst({1, 2, 3}).keys({4});
  EXPECT_EQ(INKEY(0), 1);
  KEYBOARD("xyz");  // drops the typed-ahead 2 and 3
  EXPECT_EQ(INKEY(), 'x');
  KEYBOARD("q");  // drops "yz"
  EXPECT_EQ(INKEY(), 'q');
  EXPECT_EQ(INKEY(), 0);
  KEYBOARD("");
  EXPECT_FALSE(console().keyboard.key_pending());
  EXPECT_EQ(INKEY(0), 4);
}

// What F_QOR_KEY does: a queued 0 clears the last key and the keys waiting are gone.
TEST_F(KeyboardTest, QueuedZeroClearsTheLastKey) {
  term->burst({key::kEnter, key::kEsc, key::kInsert});
  EXPECT_EQ(INKEY(0), key::kEnter);
  KEYBOARD(std::string(1, '\0'));
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(LASTKEY(), 0);
  EXPECT_EQ(INKEY(), 0) << "the typed-ahead Esc and Insert are gone";
  EXPECT_FALSE(console().keyboard.key_pending());

  KEYBOARD("ab");
  EXPECT_EQ(INKEY(), 'a');
  KEYBOARD(std::string(1, '\0'));
  EXPECT_EQ(INKEY(), 0);
  EXPECT_EQ(LASTKEY(), 0);
  EXPECT_EQ(INKEY(), 0) << "the queued \"b\" is gone";
  EXPECT_EQ(LASTKEY(), 0);
}

// A caller that waits for a key never gets the queued 0 as one.
TEST_F(KeyboardTest, WaitingSkipsAQueuedZero) {
  term->keys({'k'});
  KEYBOARD(std::string("\0\0m", 3));
  EXPECT_EQ(INKEY(0), 'm');
  KEYBOARD(std::string(1, '\0'));
  EXPECT_EQ(INKEY(0), 'k');
  EXPECT_EQ(LASTKEY(), 'k');
}

TEST_F(KeyboardTest, MouseEventsOnlyWhenTheMaskAsksForThem) {
  term->click(3, 4).keys({'a'}).click(7, 9).burst({key::kLeftButtonDown}).burst({'b'});
  EXPECT_EQ(INKEY(0), 'a') << "the click before it is dropped";
  EXPECT_EQ(LASTKEY(), 'a');
  EXPECT_EQ(INKEY(0, kInkeyKeyboard | kInkeyMouseLeft), key::kLeftButtonDown);
  EXPECT_EQ(LASTKEY(), key::kLeftButtonDown);
  EXPECT_EQ(MROW(), 7);
  EXPECT_EQ(MCOL(), 9);
  EXPECT_EQ(INKEY(0), 'b');
  EXPECT_EQ(MROW(), 7) << "a key leaves the mouse position alone";
  EXPECT_EQ(MCOL(), 9);
}

TEST_F(KeyboardTest, PendingIgnoresEventsInkeyWouldDrop) {
  term->burst({'a', key::kLeftButtonDown});
  EXPECT_EQ(INKEY(0), 'a');
  EXPECT_FALSE(console().keyboard.key_pending()) << "only a click is left";
  EXPECT_EQ(INKEY(), 0);
}

TEST_F(KeyboardTest, WaitPresentsTheScreenFirst) {
  std::string seen;
  term->check([&](const Screen& s) { seen = s.row_text(2).substr(10, 5); }).keys({'x'});
  DEVPOS(2, 10);
  DEVOUT("hello");
  EXPECT_EQ(INKEY(0), 'x');
  EXPECT_EQ(seen, "hello");
}

TEST_F(KeyboardTest, InputGoneEndsTheWait) {
  int told = 0;
  console().on_input_lost = [&] { ++told; };
  EXPECT_THROW(INKEY(0), InputLost);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(INKEY(), 0) << "not waiting never reports the loss";
}

// A terminal with keys already typed when the program looks without waiting,
// as a real one has when the user types while the program is busy.
class TypedAheadTerminal : public Terminal {
 public:
  std::deque<int> typed;
  int rows() const override { return 25; }
  int cols() const override { return 80; }
  void present(const Screen&) override {}
  bool read_events(int, std::vector<InputEvent>& out) override {
    for (int k : typed) out.push_back(InputEvent{k});
    typed.clear();
    return true;
  }
  void discard_input() override { typed.clear(); }
};

TEST_F(KeyboardTest, QueuedTextComesBeforeKeysTheTerminalHolds) {
  auto owned = std::make_unique<TypedAheadTerminal>();
  TypedAheadTerminal* t = owned.get();
  install_terminal(std::move(owned));
  t->typed = {'1', '2'};
  KEYBOARD("xy");
  EXPECT_TRUE(t->typed.empty()) << "KEYBOARD drops what the terminal delivered and nobody read";
  t->typed = {'3'};
  EXPECT_EQ(INKEY(), 'x');
  EXPECT_EQ(INKEY(), 'y');
  EXPECT_EQ(INKEY(), '3');
  EXPECT_EQ(INKEY(), 0);
}

}  // namespace
}  // namespace rt
