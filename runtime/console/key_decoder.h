// Turns the bytes a terminal sends for keys and mouse clicks into the runtime's
// key events. Pure: no I/O and no clock. The driver says when the input has been
// idle, which is how a lone ESC is told apart from the start of a sequence.
// Keys from the terminal's own description come first; a built-in table of the
// forms common terminals send covers the rest (modifier forms, both cursor-key
// modes, mouse reports).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/console/terminal.h"

namespace rt {

// A key as the terminal's description gives it: the bytes it sends, its code.
struct TerminalKey {
  std::string bytes;
  int code;
  friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

// The keys of a terminal description, read through `capability` (a terminfo
// string by name, "" when absent): the cursor and editing keys, F1, F2, Shift+Tab,
// keypad Enter and the Ctrl forms (kcuu1 kcud1 kcub1 kcuf1 khome kend kich1
// kdch1 knp kpp kbs kf1 kf2 kcbt kent kNXT5 kPRV5 kHOM5 kEND5 kLFT5 kRIT5). When kbs
// is one of 0x08 and 0x7F the other one is Ctrl+Backspace. A string that is
// empty or one printable character is no key; of two capabilities with the same
// string the earlier in that list is kept.
std::vector<TerminalKey> terminal_keys(const std::function<std::string(const char*)>& capability);

// Byte sequences and what they decode to (runtime codes, runtime/console/keys.h):
//   control bytes   0x01-0x1A -> 1-26 (CR and LF -> Enter 13, 0x7F -> Backspace 8);
//                   0x00 and 0x1C-0x1F are dropped
//   printable       0x20-0x7E -> their code; UTF-8 (or, when not UTF-8, Latin-1)
//                   characters that have a code page 437 glyph in 0x80-0xFF -> that
//                   byte; other characters are dropped
//   ESC             alone and idle -> Esc 27; ESC ESC -> Esc, then the second ESC
//                   anew; ESC DEL, ESC ^H -> Ctrl+Backspace 127; ESC + other byte
//                   (Alt+key) -> dropped
//   CSI A B C D H F -> Up Down Right Left Home End; modifier ;5 (Ctrl) gives the
//                   Ctrl form where the runtime has one (Left/Right/Home/End)
//   SS3 A B C D H F P Q M -> the same, P F1, Q F2 (-1), M Enter; SS3 a b c d (rxvt Ctrl+arrows)
//   CSI n ~         1 7 Home, 2 Insert, 3 Del, 4 8 End, 5 PgUp, 6 PgDn, 11 F1, 12 F2;
//                   ;5 Ctrl forms (Ctrl+PgUp 31, Ctrl+PgDn 30, Ctrl+Home 29,
//                   Ctrl+End 23); rxvt finals ^ (Ctrl), $ and @ likewise
//   CSI P Q         F1, F2;  CSI Z  Shift+Tab 271;  CSI [ A, CSI [ B  (Linux console) F1, F2
//   CSI c;m u and CSI 27;m;c ~ -> the character c with modifiers m (127 or 8 with
//                   Ctrl -> Ctrl+Backspace, 9 with Shift -> Shift+Tab, letters with
//                   Ctrl -> 1-26)
//   CSI < b;x;y M   (SGR mouse) and CSI M b x y (X10): left button press -> 1002
//                   with row y-1, col x-1 of the window; other mouse events dropped
//   anything else   a complete unknown sequence is dropped whole
// Before all of these, the terminal's own keys: where one of them and the table
// above disagree, the terminal's key wins, and a sequence that could still grow
// into one of them waits for more input (or the idle moment) like any other.
class KeyDecoder {
 public:
  // `utf8`: bytes 0x80 and above are UTF-8 (otherwise each is a Latin-1
  // character). `keys`: the terminal's own (terminal_keys()).
  explicit KeyDecoder(bool utf8 = true, std::vector<TerminalKey> keys = {})
      : utf8_(utf8), keys_(std::move(keys)) {}

  // Appends bytes read from the terminal.
  void feed(const char* bytes, size_t n) { buf_.append(bytes, n); }
  void feed(std::string_view bytes) { buf_.append(bytes); }

  // The next event, or nullopt when nothing more can be decoded yet. With
  // `input_idle` an unfinished sequence is taken as all there is: a lone ESC
  // becomes Esc, anything else is dropped.
  std::optional<InputEvent> next(bool input_idle = false);

  // Whether bytes of an unfinished sequence are held.
  bool pending() const { return !buf_.empty(); }

  // Drops everything held.
  void clear() { buf_.clear(); }

 private:
  std::string buf_;
  bool utf8_;
  std::vector<TerminalKey> keys_;
};

}  // namespace rt
