// The key decoder (key_decoder.h): terminal bytes matched against the key
// table and the terminfo sequences, the longest match first, into key events.
#include "runtime/console/key_decoder.h"

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "runtime/console/code_page.h"
#include "runtime/console/cp437.h"
#include "runtime/console/keys.h"
#include "runtime/text/utf8.h"

namespace rt {

namespace {

constexpr char kEscByte = '\x1b';
constexpr int kDrop = INT_MIN;  // not a key code: function keys are negative
// An unterminated sequence longer than this is garbage, not a key.
constexpr size_t kMaxSequence = 64;

// A key with its Ctrl form (the same code where the runtime has none).
struct Key {
  int plain, ctrl;
};

// CSI n ~ (and the rxvt finals ^ $ @).
struct NumberedKey {
  int number;
  Key key;
};
constexpr NumberedKey kNumbered[] = {
    {1, {key::kHome, key::kCtrlHome}}, {2, {key::kInsert, key::kInsert}}, {3, {key::kDel, key::kDel}},
    {4, {key::kEnd, key::kCtrlEnd}},   {5, {key::kPgUp, key::kCtrlPgUp}}, {6, {key::kPgDn, key::kCtrlPgDn}},
    {7, {key::kHome, key::kCtrlHome}}, {8, {key::kEnd, key::kCtrlEnd}},   {11, {key::kF1, key::kF1}},
    {12, {key::kF2, key::kF2}},
};

// CSI and SS3 sequences named by their final byte.
struct FinalKey {
  char final_byte;
  Key key;
};
constexpr FinalKey kCsiFinals[] = {
    {'A', {key::kUp, key::kUp}},           {'B', {key::kDown, key::kDown}},
    {'C', {key::kRight, key::kCtrlRight}}, {'D', {key::kLeft, key::kCtrlLeft}},
    {'H', {key::kHome, key::kCtrlHome}},   {'F', {key::kEnd, key::kCtrlEnd}},
    {'P', {key::kF1, key::kF1}},           {'Z', {key::kShiftTab, key::kShiftTab}},
    {'Q', {key::kF2, key::kF2}},
};
constexpr FinalKey kSs3Finals[] = {
    {'A', {key::kUp, key::kUp}},
    {'B', {key::kDown, key::kDown}},
    {'C', {key::kRight, key::kCtrlRight}},
    {'D', {key::kLeft, key::kCtrlLeft}},
    {'H', {key::kHome, key::kCtrlHome}},
    {'F', {key::kEnd, key::kCtrlEnd}},
    {'P', {key::kF1, key::kF1}},
    {'Q', {key::kF2, key::kF2}},
    {'M', {key::kEnter, key::kEnter}},
    {'a', {key::kUp, key::kUp}},
    {'b', {key::kDown, key::kDown}},
    {'c', {key::kCtrlRight, key::kCtrlRight}},
    {'d', {key::kCtrlLeft, key::kCtrlLeft}},
};

// Control bytes 0x00-0x1F; ESC is handled apart.
// clang-format off
constexpr std::array<int, 32> kControls = {
    kDrop, 1,  2,  3,  4,  5,  6,  7,  key::kBackspace, key::kTab, key::kEnter, 11, 12, key::kEnter, 14, 15,
    16,    17, 18, 19, 20, 21, 22, 23, 24,              25,        26,  key::kEsc, kDrop, kDrop, kDrop, kDrop};
// clang-format on

template <typename Table, typename Pred>
const Key* find_key(const Table& table, Pred pred) {
  for (const auto& entry : table)
    if (pred(entry)) return &entry.key;
  return nullptr;
}

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
bool has_ctrl(int modifier) { return modifier > 1 && ((modifier - 1) & 4); }
bool has_shift(int modifier) { return modifier > 1 && ((modifier - 1) & 1); }

int pick(const Key* k, int modifier) {
  if (!k) return kDrop;
  return has_ctrl(modifier) ? k->ctrl : k->plain;
}

// A character key reported with modifiers (CSI c;m u, CSI 27;m;c ~).
int modified_char(int c, int modifier) {
  bool ctrl = has_ctrl(modifier);
  if (c == 127 || c == 8) return ctrl ? key::kCtrlBackspace : key::kBackspace;
  if (c == 9) return has_shift(modifier) ? key::kShiftTab : key::kTab;
  if (c == 13) return key::kEnter;
  if (c == 27) return key::kEsc;
  if (ctrl && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return (c & 0x1F);
  if (c >= 0x20 && c < 0x7F) return c;
  return kDrop;
}

// Outcome of looking at the front of the buffer.
struct Parse {
  enum Kind { kEvent, kSkip, kMore } kind;
  size_t length = 0;
  InputEvent event{};
};

Parse event(size_t length, int code, int row = -1, int col = -1) {
  if (code == kDrop) return {Parse::kSkip, length};
  return {Parse::kEvent, length, InputEvent{code, row, col}};
}
Parse skip(size_t length) { return {Parse::kSkip, length}; }
Parse more() { return {Parse::kMore}; }

uint8_t byte_at(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// Numeric parameters separated by ';'; sub-parameters after ':' are ignored.
// A missing parameter reads as 0.
std::vector<int> parameters(std::string_view body) {
  std::vector<int> out(1, 0);
  bool in_sub = false;
  for (char c : body) {
    if (c == ';') {
      out.push_back(0);
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub) {
      int& v = out.back();
      if (v < 100000) v = v * 10 + (c - '0');
    }
  }
  return out;
}

int param(const std::vector<int>& p, size_t i, int missing) {
  return i < p.size() && p[i] != 0 ? p[i] : missing;
}

// ESC [ M followed by three bytes: button+32, column+32, row+32.
Parse parse_x10_mouse(std::string_view s) {
  if (s.size() < 6) return more();
  int b = byte_at(s, 3) - 32, x = byte_at(s, 4) - 32, y = byte_at(s, 5) - 32;
  bool left_press = b >= 0 && (b & 3) == 0 && (b & (32 | 64)) == 0;
  if (!left_press || x < 1 || y < 1) return skip(6);
  return event(6, key::kLeftButtonDown, y - 1, x - 1);
}

// Starts after ESC [.
Parse parse_csi(std::string_view s) {
  if (s.size() < 3) return more();
  if (s[2] == '[') {  // Linux console function keys: ESC [ [ A-E
    if (s.size() < 4) return more();
    return event(4, s[3] == 'A' ? key::kF1 : s[3] == 'B' ? key::kF2 : kDrop);
  }
  if (s[2] == 'M') return parse_x10_mouse(s);
  size_t i = 2;
  char marker = 0;
  if (s[i] >= '<' && s[i] <= '?') marker = s[i++];
  size_t body_start = i;
  for (;; ++i) {
    if (i >= s.size()) return i > kMaxSequence ? skip(i) : more();
    uint8_t c = byte_at(s, i);
    bool body = (c >= 0x30 && c <= 0x3F) || (c >= 0x20 && c <= 0x2F && c != '$');
    if (body) continue;
    if (c < 0x20 || c > 0x7E) return skip(i);  // broken off: the byte starts something new
    break;
  }
  size_t length = i + 1;
  char last = s[i];
  std::string_view body = s.substr(body_start, i - body_start);
  for (char c : body)
    if (c >= 0x20 && c <= 0x2F) return skip(length);  // intermediates: not a key
  std::vector<int> p = parameters(body);

  if (marker == '<') {  // SGR mouse: b;x;y, M press, m release
    if (last != 'M' || p.size() < 3) return skip(length);
    int b = p[0];
    bool left_press = (b & 3) == 0 && (b & (32 | 64 | 128)) == 0;
    if (!left_press || p[1] < 1 || p[2] < 1) return skip(length);
    return event(length, key::kLeftButtonDown, p[2] - 1, p[1] - 1);
  }
  if (marker) return skip(length);

  int modifier = param(p, 1, 1);
  switch (last) {
    case '~':
      if (p[0] == 27) return event(length, modified_char(param(p, 2, 0), modifier));
      [[fallthrough]];
    case '^':
    case '$':
    case '@': {
      if (last == '^' || last == '@') modifier = 5;
      int n = p[0];
      return event(length,
                   pick(find_key(kNumbered, [n](const NumberedKey& k) { return k.number == n; }), modifier));
    }
    case 'u':
      return event(length, modified_char(p[0], modifier));
    default:
      return event(
          length,
          pick(find_key(kCsiFinals, [last](const FinalKey& k) { return k.final_byte == last; }), modifier));
  }
}

// Starts after ESC O: optional digits (old xterm modifiers), then the final.
Parse parse_ss3(std::string_view s) {
  size_t i = 2;
  int modifier = 1;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
    if (s[i] != ';') modifier = s[i] - '0';
    ++i;
  }
  if (i >= s.size()) return i > kMaxSequence ? skip(i) : more();
  uint8_t c = byte_at(s, i);
  if (c < 0x20 || c > 0x7E) return skip(i);
  char last = s[i];
  return event(i + 1, pick(find_key(kSs3Finals, [last](const FinalKey& k) { return k.final_byte == last; }),
                           modifier));
}

Parse parse_escape(std::string_view s) {
  if (s.size() < 2) return more();
  switch (s[1]) {
    case '[':
      return parse_csi(s);
    case 'O':
      return parse_ss3(s);
    case kEscByte:
      return event(1, key::kEsc);  // the second ESC is looked at anew
    case '\x7f':
    case '\x08':
      return event(2, key::kCtrlBackspace);
    default:
      return skip(2);  // Alt+key: the runtime has no codes for these
  }
}

// A character as a key code: ASCII as it is, others by their code page 437 byte;
// a Latin letter 437 lacks (ã, õ, Ã, ...) as its unaccented letter, all of it
// that a field of 437 text can hold, and what the search of the F2 list folds
// the letter to anyway.
int character_key(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  if (cp < 0x80) return kDrop;
  if (auto b = cp437_from_unicode(cp); b && *b >= 0x80) return *b;
  if (cp >= 0xC0 && cp <= 0xFF && cp != 0xD7 && cp != 0xF7) {  // the letters of Latin-1 (not × and ÷)
    const char letter = ascii_stand_in(cp);
    if ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) return letter;
  }
  return kDrop;
}

Parse parse_utf8(std::string_view s) {
  const auto [n, bits] = utf8_lead(byte_at(s, 0));
  if (n == 0) return skip(1);
  char32_t cp = bits;
  for (size_t i = 1; i < n; ++i) {
    if (i >= s.size()) return more();
    uint8_t c = byte_at(s, i);
    if ((c & 0xC0) != 0x80) return skip(i);
    cp = (cp << 6) | (c & 0x3Fu);
  }
  return event(n, utf8_scalar(n, cp) ? character_key(cp) : kDrop);
}

// The longest of the terminal's keys that the buffer starts with. With `final`
// false, a buffer that is the start of a longer key waits for the rest.
std::optional<Parse> parse_terminal_key(std::string_view s, const std::vector<TerminalKey>& keys,
                                        bool final) {
  const TerminalKey* best = nullptr;
  bool could_grow = false;
  for (const TerminalKey& k : keys) {
    if (s.starts_with(k.bytes)) {
      if (!best || k.bytes.size() > best->bytes.size()) best = &k;
    } else if (k.bytes.starts_with(s)) {
      could_grow = true;
    }
  }
  if (could_grow && !final) return more();
  if (best) return event(best->bytes.size(), best->code);
  return std::nullopt;
}

Parse parse_front(std::string_view s, bool utf8, const std::vector<TerminalKey>& keys, bool final) {
  if (auto p = parse_terminal_key(s, keys, final)) return *p;
  uint8_t b = byte_at(s, 0);
  if (b == 0x1B) return parse_escape(s);
  if (b < 0x20) return event(1, kControls[b]);
  if (b == 0x7F) return event(1, key::kBackspace);
  if (b < 0x80) return event(1, b);
  if (!utf8) return event(1, character_key(b));
  return parse_utf8(s);
}

// The capabilities, in the order that settles a tie between two of them.
struct Capability {
  const char* name;
  int code;
};
constexpr Capability kCapabilities[] = {
    {"kcuu1", key::kUp},       {"kcud1", key::kDown},     {"kcub1", key::kLeft},
    {"kcuf1", key::kRight},    {"khome", key::kHome},     {"kend", key::kEnd},
    {"kich1", key::kInsert},   {"kdch1", key::kDel},      {"knp", key::kPgDn},
    {"kpp", key::kPgUp},       {"kbs", key::kBackspace},  {"kf1", key::kF1},
    {"kf2", key::kF2},         {"kcbt", key::kShiftTab},  {"kent", key::kEnter},
    {"kNXT5", key::kCtrlPgDn}, {"kPRV5", key::kCtrlPgUp}, {"kHOM5", key::kCtrlHome},
    {"kEND5", key::kCtrlEnd},  {"kLFT5", key::kCtrlLeft}, {"kRIT5", key::kCtrlRight},
};

}  // namespace

std::vector<TerminalKey> terminal_keys(const std::function<std::string(const char*)>& capability) {
  std::vector<TerminalKey> keys;
  auto add = [&keys](std::string bytes, int code) {
    // One printable character is typing, whatever a description says.
    bool no_key = bytes.empty() || (bytes.size() == 1 && bytes[0] >= 0x20 && bytes[0] < 0x7F);
    if (no_key) return;
    for (const TerminalKey& k : keys)
      if (k.bytes == bytes) return;
    keys.push_back({std::move(bytes), code});
  };
  for (const Capability& c : kCapabilities) add(capability(c.name), c.code);
  // The byte Backspace does not send is the one terminals send for Ctrl+Backspace.
  std::string backspace = capability("kbs");
  if (backspace == "\x7f") add("\x08", key::kCtrlBackspace);
  if (backspace == "\x08") add("\x7f", key::kCtrlBackspace);
  return keys;
}

std::optional<InputEvent> KeyDecoder::next(bool input_idle) {
  while (!buf_.empty()) {
    Parse p = parse_front(buf_, utf8_, keys_, false);
    // Once the input is idle, a terminal key that could have grown is taken as it is.
    if (p.kind == Parse::kMore && input_idle) p = parse_front(buf_, utf8_, keys_, true);
    if (p.kind == Parse::kMore) {
      if (!input_idle) return std::nullopt;
      // The unfinished sequence runs to the end of what arrived.
      bool lone_esc = buf_.size() == 1 && buf_[0] == kEscByte;
      buf_.clear();
      if (lone_esc) return InputEvent{key::kEsc};
      continue;
    }
    buf_.erase(0, p.length);
    if (p.kind == Parse::kEvent) return p.event;
  }
  return std::nullopt;
}

}  // namespace rt
