// Key decoding, byte by byte: what each sequence a terminal sends becomes,
// fed whole, split at every byte, and followed by more input.
#include "runtime/console/key_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/console/keys.h"

namespace {

using rt::InputEvent;
using rt::KeyDecoder;
using rt::TerminalKey;
namespace key = rt::key;

struct Ev {
  int key, row = -1, col = -1;
  friend bool operator==(const Ev&, const Ev&) = default;
};

std::ostream& operator<<(std::ostream& os, const Ev& e) {
  os << e.key;
  if (e.row >= 0) os << "@" << e.row << "," << e.col;
  return os;
}

std::vector<Ev> drain(KeyDecoder& d, bool idle) {
  std::vector<Ev> out;
  while (auto e = d.next(idle)) out.push_back({e->key, e->row, e->col});
  return out;
}

std::vector<Ev> decode_whole(const std::string& bytes, bool utf8 = true, std::vector<TerminalKey> keys = {}) {
  KeyDecoder d(utf8, std::move(keys));
  d.feed(bytes);
  std::vector<Ev> out = drain(d, false);
  for (Ev e : drain(d, true)) out.push_back(e);
  EXPECT_FALSE(d.pending());
  return out;
}

std::string x10(int button, int x, int y) {
  return std::string("\x1b[M") + char(32 + button) + char(32 + x) + char(32 + y);
}

struct Case {
  std::string bytes;
  std::vector<Ev> expected;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // printable and control bytes
      {"a", {{'a'}}},
      {"~", {{'~'}}},
      {" ", {{32}}},
      {"\r", {{key::kEnter}}},
      {"\n", {{key::kEnter}}},
      {"\x7f", {{key::kBackspace}}},
      {"\x08", {{key::kBackspace}}},
      {"\t", {{key::kTab}}},
      {"\x1b", {{key::kEsc}}},
      {"\x17", {{key::kCtrlW}}},
      {"\x15", {{key::kCtrlU}}},
      {"\x14", {{key::kCtrlT}}},
      {"\x19", {{key::kCtrlY}}},
      {"\x01", {{1}}},
      {"\x1a", {{26}}},
      {"\x13", {{19}}},  // Ctrl+S reaches the program
      {"\x11", {{17}}},  // Ctrl+Q too
      {std::string("\0", 1), {}},
      {"\x1c", {}},
      {"\x1f", {}},
      // cursor keys, normal and application mode
      {"\x1b[A", {{key::kUp}}},
      {"\x1b[B", {{key::kDown}}},
      {"\x1b[C", {{key::kRight}}},
      {"\x1b[D", {{key::kLeft}}},
      {"\x1bOA", {{key::kUp}}},
      {"\x1bOB", {{key::kDown}}},
      {"\x1bOC", {{key::kRight}}},
      {"\x1bOD", {{key::kLeft}}},
      // home and end in their variants
      {"\x1b[H", {{key::kHome}}},
      {"\x1b[F", {{key::kEnd}}},
      {"\x1bOH", {{key::kHome}}},
      {"\x1bOF", {{key::kEnd}}},
      {"\x1b[1~", {{key::kHome}}},
      {"\x1b[4~", {{key::kEnd}}},
      {"\x1b[7~", {{key::kHome}}},
      {"\x1b[8~", {{key::kEnd}}},
      // editing block
      {"\x1b[2~", {{key::kInsert}}},
      {"\x1b[3~", {{key::kDel}}},
      {"\x1b[5~", {{key::kPgUp}}},
      {"\x1b[6~", {{key::kPgDn}}},
      {"\x1bOM", {{key::kEnter}}},
      // Ctrl forms
      {"\x1b[5;5~", {{key::kCtrlPgUp}}},
      {"\x1b[6;5~", {{key::kCtrlPgDn}}},
      {"\x1b[1;5H", {{key::kCtrlHome}}},
      {"\x1b[1;5F", {{key::kCtrlEnd}}},
      {"\x1b[1;5D", {{key::kCtrlLeft}}},
      {"\x1b[1;5C", {{key::kCtrlRight}}},
      {"\x1b[1;6D", {{key::kCtrlLeft}}},  // Ctrl+Shift
      {"\x1b[7^", {{key::kCtrlHome}}},    // rxvt
      {"\x1b[8^", {{key::kCtrlEnd}}},
      {"\x1b[5^", {{key::kCtrlPgUp}}},
      {"\x1b[6^", {{key::kCtrlPgDn}}},
      {"\x1bOd", {{key::kCtrlLeft}}},
      {"\x1bOc", {{key::kCtrlRight}}},
      {"\x1bO5D", {{key::kCtrlLeft}}},  // old xterm
      // modifiers without a code of their own give the plain key
      {"\x1b[1;2D", {{key::kLeft}}},
      {"\x1b[1;3A", {{key::kUp}}},
      {"\x1b[1;5A", {{key::kUp}}},
      {"\x1b[3;5~", {{key::kDel}}},
      {"\x1b[2$", {{key::kInsert}}},  // rxvt Shift
      // F1, F2 and Shift+Tab
      {"\x1bOP", {{key::kF1}}},
      {"\x1bOQ", {{key::kF2}}},
      {"\x1b[12~", {{key::kF2}}},
      {"\x1b[[B", {{key::kF2}}},  // Linux console
      {"\x1b[1;2Q", {{key::kF2}}},
      {"\x1b[11~", {{key::kF1}}},
      {"\x1b[[A", {{key::kF1}}},  // Linux console
      {"\x1b[1;5P", {{key::kF1}}},
      {"\x1b[Z", {{key::kShiftTab}}},
      {"\x1b[9;2u", {{key::kShiftTab}}},
      // Ctrl+Backspace and other reported characters
      {"\x1b[27;5;127~", {{key::kCtrlBackspace}}},
      {"\x1b[127;5u", {{key::kCtrlBackspace}}},
      {"\x1b[8;5u", {{key::kCtrlBackspace}}},
      {"\x1b\x7f", {{key::kCtrlBackspace}}},
      {"\x1b\x08", {{key::kCtrlBackspace}}},
      {"\x1b[127u", {{key::kBackspace}}},
      {"\x1b[27;5;119~", {{key::kCtrlW}}},
      {"\x1b[119;5u", {{key::kCtrlW}}},
      {"\x1b[13;2u", {{key::kEnter}}},
      {"\x1b[97;2u", {{'a'}}},
      // mouse: left press only, window position from 0
      {"\x1b[<0;10;5M", {{key::kLeftButtonDown, 4, 9}}},
      {"\x1b[<16;3;4M", {{key::kLeftButtonDown, 3, 2}}},  // with Ctrl held
      {"\x1b[<0;10;5m", {}},                              // release
      {"\x1b[<2;10;5M", {}},                              // right button
      {"\x1b[<64;1;1M", {}},                              // wheel
      {"\x1b[<32;3;3M", {}},                              // drag
      {"\x1b[<0;0;0M", {}},
      {x10(0, 10, 5), {{key::kLeftButtonDown, 4, 9}}},
      {x10(0, 200, 25), {{key::kLeftButtonDown, 24, 199}}},
      {x10(3, 10, 5), {}},   // release
      {x10(64, 10, 5), {}},  // wheel
      // unknown sequences vanish whole
      {"\x1b[15~", {}},
      {"\x1b[200~", {}},
      {"\x1b[?1;2c", {}},
      {"\x1b[>0;276;0c", {}},
      {"\x1bOR", {}},  // F3 and beyond have no code
      {"\x1b[[C", {}},
      {"\x1b[E", {}},
      {"\x1b[1;5S", {}},
      {"\x1b[0 q", {}},
      {"\x1bx", {}},  // Alt+x
      {"\x1b[", {}},
      {"\x1bO", {}},
      {"\x1b[5;5", {}},
      {"\x1b[M!", {}},
      // UTF-8: letters with a code page 437 glyph give its byte
      {"\xc3\xa9", {{0x82}}},  // é
      {"\xc3\xa7", {{0x87}}},  // ç
      {"\xc3\x87", {{0x80}}},  // Ç
      {"\xc3\xa1", {{0xA0}}},  // á
      {"\xc3\xa3", {{'a'}}},   // ã: none in 437, its letter
      {"\xc3\xb5", {{'o'}}},   // õ
      {"\xc3\x83", {{'A'}}},   // Ã
      {"\xc3\x97", {}},        // ×: no letter
      {"\xe2\x82\xac", {}},    // €
      {"\xe2\x98\xba", {}},    // ☺ would be Ctrl+A
      {"\xe2\x95\x90", {{0xCD}}},
      {"\xff", {}},
      {"\xc3(", {{'('}}},
      {"\xc0\xaf", {}},          // overlong
      {"\xed\xa0\x80", {}},      // surrogate
      {"\xf4\x90\x80\x80", {}},  // above U+10FFFF
      {"\xc3", {}},
      // runs of keys
      {"a\x1b[Ab", {{'a'}, {key::kUp}, {'b'}}},
      {"\x1b\x1b", {{key::kEsc}, {key::kEsc}}},
      {"\x1b\x1b[A", {{key::kEsc}, {key::kUp}}},
      {"\x1b[5\x1b[A", {{key::kUp}}},  // a sequence broken off by another
      {"\x1b[1;5\r", {{key::kEnter}}},
      {"\x1b[6;5~\x1b[6;5~", {{key::kCtrlPgDn}, {key::kCtrlPgDn}}},
      {"\r\n", {{key::kEnter}, {key::kEnter}}},
      {"\x1b[200~x\x1b[201~", {{'x'}}},
  };
  return table;
}

std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[8];
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

TEST(KeyDecoder, DecodesEverySequence) {
  for (const Case& c : cases()) EXPECT_EQ(decode_whole(c.bytes), c.expected) << shown(c.bytes);
}

// Reads may split a sequence anywhere; the events must not change.
TEST(KeyDecoder, SequencesSplitAtEveryByte) {
  for (const Case& c : cases()) {
    KeyDecoder d;
    std::vector<Ev> got;
    for (char b : c.bytes) {
      d.feed(&b, 1);
      for (Ev e : drain(d, false)) got.push_back(e);
    }
    for (Ev e : drain(d, true)) got.push_back(e);
    EXPECT_EQ(got, c.expected) << shown(c.bytes);
  }
}

// A complete sequence ends exactly where it should: the next key is intact and
// nothing of the sequence is left over as letters.
TEST(KeyDecoder, NextKeyAfterEverySequence) {
  for (const Case& c : cases()) {
    KeyDecoder probe;
    probe.feed(c.bytes);
    if (drain(probe, false) != c.expected || probe.pending()) continue;  // needs the idle moment
    std::vector<Ev> expected = c.expected;
    expected.push_back({'z'});
    EXPECT_EQ(decode_whole(c.bytes + "z"), expected) << shown(c.bytes);
  }
}

TEST(KeyDecoder, LoneEscWaitsForIdleInput) {
  KeyDecoder d;
  d.feed("\x1b");
  EXPECT_EQ(d.next(false), std::nullopt);
  EXPECT_TRUE(d.pending());
  d.feed("[5;5");
  EXPECT_EQ(d.next(false), std::nullopt);
  d.feed("~");
  auto e = d.next(false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, key::kCtrlPgUp);
  EXPECT_FALSE(d.pending());

  d.feed("\x1b");
  e = d.next(true);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key, key::kEsc);
  EXPECT_FALSE(d.pending());
}

TEST(KeyDecoder, ClearDropsHeldBytes) {
  KeyDecoder d;
  d.feed("\x1b[5");
  d.clear();
  EXPECT_FALSE(d.pending());
  d.feed("a");
  EXPECT_EQ(drain(d, true), std::vector<Ev>{{'a'}});
}

TEST(KeyDecoder, Latin1Input) {
  const Case cases[] = {
      {"\xe9", {{0x82}}},
      {"\xc7", {{0x80}}},
      {"\xe3", {{'a'}}},  // ã: its letter, as in UTF-8
      {"\x9b", {}},       // a C1 control, not a key
      {"\xe9\x1b[A", {{0x82}, {key::kUp}}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_whole(c.bytes, false), c.expected) << shown(c.bytes);
}

// Garbage of any length ends, and the keys after it come through.
TEST(KeyDecoder, OverlongSequenceIsDropped) {
  EXPECT_EQ(decode_whole("\x1b[" + std::string(200, '1') + "~a"), std::vector<Ev>{{'a'}});
  KeyDecoder d;
  d.feed("\x1b[" + std::string(100, ';'));
  EXPECT_EQ(drain(d, false), std::vector<Ev>{});
  EXPECT_FALSE(d.pending());
}

// The keys of a description given as capability strings.
std::vector<TerminalKey> keys_of(const std::map<std::string, std::string>& caps) {
  return rt::terminal_keys([&caps](const char* name) {
    auto it = caps.find(name);
    return it == caps.end() ? std::string() : it->second;
  });
}

TEST(TerminalKeys, FromTheDescription) {
  struct Description {
    const char* what;
    std::map<std::string, std::string> caps;
    std::vector<TerminalKey> expected;
  };
  const Description cases[] = {
      {"Backspace sends DEL: ^H is Ctrl+Backspace",
       {{"kbs", "\x7f"}, {"kcuu1", "\x1bOA"}},
       {{"\x1bOA", key::kUp}, {"\x7f", key::kBackspace}, {"\x08", key::kCtrlBackspace}}},
      {"Backspace sends ^H: DEL is Ctrl+Backspace",
       {{"kbs", "\x08"}},
       {{"\x08", key::kBackspace}, {"\x7f", key::kCtrlBackspace}}},
      {"another Backspace: no Ctrl form", {{"kbs", "\x1b[3~"}}, {{"\x1b[3~", key::kBackspace}}},
      {"the Ctrl forms and Shift+Tab",
       {{"kNXT5", "\x1b[6;5~"}, {"kLFT5", "\x1bOd"}, {"kcbt", "\x1b\t"}, {"kent", "\x1bOM"}},
       {{"\x1b\t", key::kShiftTab},
        {"\x1bOM", key::kEnter},
        {"\x1b[6;5~", key::kCtrlPgDn},
        {"\x1bOd", key::kCtrlLeft}}},
      {"a printable character or nothing is no key", {{"khome", "h"}, {"kend", ""}}, {}},
      {"one string for two keys: the earlier capability",
       {{"kcub1", "\x08"}, {"kbs", "\x08"}},
       {{"\x08", key::kLeft}, {"\x7f", key::kCtrlBackspace}}},
  };
  for (const Description& c : cases) EXPECT_EQ(keys_of(c.caps), c.expected) << c.what;
}

// The description's keys decode whole and split at every byte, and win over the built-in table.
TEST(TerminalKeys, DecodeBeforeTheBuiltInTable) {
  const auto xterm = keys_of({{"kbs", "\x7f"}, {"kcuu1", "\x1bOA"}, {"khome", "\x1bOH"}});
  const auto vt220 = keys_of({{"kbs", "\x08"}, {"kcuu1", "\x1b[A"}});
  const auto linux_console = keys_of({{"kbs", "\x7f"}, {"kcbt", "\x1b\t"}, {"kf1", "\x1b[[A"}});
  const auto odd = keys_of({{"kend", "\x1b[1~"}, {"kf1", "\x1b\x1b[A"}});
  // One key the start of another, the shorter first in the description.
  const auto prefix = keys_of({{"khome", "\x1b[1"}, {"kf1", "\x1b[1~"}});
  struct Input {
    const std::vector<TerminalKey>& keys;
    std::string bytes;
    std::vector<Ev> expected;
  };
  const Input cases[] = {
      {xterm, "\x7f", {{key::kBackspace}}},
      {xterm, "\x08", {{key::kCtrlBackspace}}},
      {xterm, "1\x08", {{'1'}, {key::kCtrlBackspace}}},
      {vt220, "\x08", {{key::kBackspace}}},
      {vt220, "\x7f", {{key::kCtrlBackspace}}},
      {xterm, "\x1bOA\x1b[A", {{key::kUp}, {key::kUp}}},  // both cursor-key forms
      {vt220, "\x1bOA\x1b[A", {{key::kUp}, {key::kUp}}},
      {xterm, "\x1b[1;5H", {{key::kCtrlHome}}},  // the built-in table covers the rest
      {linux_console, "\x1b\t", {{key::kShiftTab}}},
      {linux_console, "\x1b[[A\x1b[[B", {{key::kF1}, {key::kF2}}},
      {odd, "\x1b[1~", {{key::kEnd}}},                // the description wins
      {odd, "\x1b\x1b[A", {{key::kF1}}},              // a longer key waits for its rest
      {odd, "\x1b\x1b", {{key::kEsc}, {key::kEsc}}},  // and gives way when the input is idle
      {odd, "\x1b", {{key::kEsc}}},
      {prefix, "\x1b[1~", {{key::kF1}}},  // the longest key the bytes hold
      {prefix, "\x1b[1x", {{key::kHome}, {'x'}}},
      {prefix, "\x1b[1", {{key::kHome}}},
  };
  for (const Input& c : cases) {
    EXPECT_EQ(decode_whole(c.bytes, true, c.keys), c.expected) << shown(c.bytes);
    KeyDecoder d(true, c.keys);
    std::vector<Ev> got;
    for (char b : c.bytes) {
      d.feed(&b, 1);
      for (Ev e : drain(d, false)) got.push_back(e);
    }
    for (Ev e : drain(d, true)) got.push_back(e);
    EXPECT_EQ(got, c.expected) << "split: " << shown(c.bytes);
  }
}

}  // namespace
