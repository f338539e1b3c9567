// The program on each terminal type people run it in, through a real pty and
// libvterm: every key it uses, sent as that type's terminfo entry says the
// terminal sends it, with its effect checked on the screen (one table of types
// by keys); and the output on each type, which may use only what the type has.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/temp_dir.h"
#include "tests/terminals/terminfo_entry.h"

namespace {

using e2e::CellInfo;
using e2e::PtySession;
using terminals::TerminfoEntry;

const char* const kTypes[] = {
    "xterm-256color", "screen-256color",
    "tmux-256color",  "rxvt-unicode-256color",
    "linux",          "vt220",
    "putty-256color", "st-256color",
    "alacritty",      "foot",
    "xterm-kitty",    "konsole-256color",
    "gnome-256color",
};

constexpr std::string_view kKeyHelp = "<Insert>inclui   <ENTER>altera";
constexpr int kItems = 20;
constexpr int kFormRow = 21, kCodeCol = 9, kQuantityCol = 56;

// ------------------------------------------------------------------ keys

// A key of the program as a terminal type sends it.
struct Key {
  const char* name;
  const char* capability;  // terminfo name; nullptr: the same bytes on every type
  std::string bytes;       // without the capability, or where the entry lacks it
  const char* lacking;     // why `bytes` are sent where the entry lacks the capability
};

// Ctrl+Backspace, and the mouse click, are worked out from the entry.
const Key kCtrlBackspace{"Ctrl+Backspace", "kbs", "", ""};

const Key kUp{"Up", "kcuu1", "", ""}, kDown{"Down", "kcud1", "", ""}, kLeft{"Left", "kcub1", "", ""},
    kRight{"Right", "kcuf1", "", ""}, kInsert{"Insert", "kich1", "", ""}, kDel{"Del", "kdch1", "", ""},
    kPgDn{"PgDn", "knp", "", ""}, kPgUp{"PgUp", "kpp", "", ""}, kBackspace{"Backspace", "kbs", "", ""},
    kF1{"F1", "kf1", "", ""},
    kHome{"Home", "khome", "\x1b[1~", "no khome: the VT220 keyboard's Find key, ESC [ 1 ~"},
    kEnd{"End", "kend", "\x1b[4~", "no kend: the VT220 keyboard's Select key, ESC [ 4 ~"},
    kShiftTab{"Shift+Tab", "kcbt", "\x1b[Z", "no kcbt: sent as xterm's ESC [ Z"},
    kKeypadEnter{"keypad Enter", "kent", "\r", "no kent and no keypad mode: keypad Enter sends CR"},
    kCtrlPgDn{"Ctrl+PgDn", "kNXT5", "\x1b[6;5~", "no kNXT5: sent as xterm's ESC [ 6 ; 5 ~"},
    kCtrlPgUp{"Ctrl+PgUp", "kPRV5", "\x1b[5;5~", "no kPRV5: sent as xterm's ESC [ 5 ; 5 ~"},
    kCtrlHome{"Ctrl+Home", "kHOM5", "\x1b[1;5H", "no kHOM5: sent as xterm's ESC [ 1 ; 5 H"},
    kCtrlEnd{"Ctrl+End", "kEND5", "\x1b[1;5F", "no kEND5: sent as xterm's ESC [ 1 ; 5 F"},
    kCtrlLeft{"Ctrl+Left", "kLFT5", "\x1b[1;5D", "no kLFT5: sent as xterm's ESC [ 1 ; 5 D"},
    kCtrlRight{"Ctrl+Right", "kRIT5", "\x1b[1;5C", "no kRIT5: sent as xterm's ESC [ 1 ; 5 C"},
    kEnter{"Enter", nullptr, "\r", ""}, kTab{"Tab", nullptr, "\t", ""}, kEsc{"Esc", nullptr, "\x1b", ""},
    kCtrlT{"Ctrl+T", nullptr, "\x14", ""}, kCtrlU{"Ctrl+U", nullptr, "\x15", ""},
    kCtrlY{"Ctrl+Y", nullptr, "\x19", ""};
// Where the type has no mouse the box is closed with Esc instead ("n/a").
const Key kClick{"mouse click", "kmous", "\x1b", "no kmous: the program asks this type for no mouse reports"};

// What `key` sends on the terminal `entry` describes, and why when that is not
// its own entry's string ("" when it is).
std::pair<std::string, std::string> bytes_of(const Key& key, const TerminfoEntry& entry) {
  if (&key == &kCtrlBackspace) {
    std::string bs = entry.get("kbs");
    return {bs == "\x08" ? "\x7f" : "\x08", ""};
  }
  if (!key.capability) return {key.bytes, ""};
  if (entry.has(key.capability)) return {entry.get(key.capability), ""};
  // The application keypad (DECKPAM) that smkx switches on makes keypad Enter SS3 M.
  if (&key == &kKeypadEnter && entry.get("smkx").find("\x1b=") != std::string::npos)
    return {"\x1bOM", "no kent: in the keypad mode smkx switches on, keypad Enter sends ESC O M"};
  return {key.bytes, key.lacking};
}

// A left click at a window position (0-based), in the report form the entry names.
std::string click_at(const TerminfoEntry& entry, int row, int col) {
  if (entry.get("kmous") == "\x1b[<")
    return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";
  return std::string("\x1b[M") + char(32 + 0) + char(32 + col + 1) + char(32 + row + 1);
}

// ------------------------------------------------------------------ the screen

bool same_look(const CellInfo& a, const CellInfo& b) {
  return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.reverse == b.reverse &&
         a.underline == b.underline;
}

// The grid's highlighted cell: its item's code and the first column of its column.
struct Highlight {
  int code = -1;
  int col = -1;
};

Highlight highlight(const PtySession& s) {
  CellInfo standard = s.cell(5, 1);  // the left margin
  for (int r = 5; r <= 18; ++r)
    for (int c = 1; c <= 78; ++c)
      if (!same_look(s.cell(r, c), standard)) {
        std::string code = s.row_text(r).substr(2, 6);
        int n = -1;
        std::sscanf(code.c_str(), "%d", &n);
        constexpr int kColumnStarts[] = {2, 11, 34, 47, 53, 67};
        int start = -1;
        for (int k : kColumnStarts)
          if (c >= k) start = k;
        return {n, start};
      }
  return {};
}

std::string code_field(const PtySession& s) { return s.row_text(kFormRow).substr(kCodeCol, 4); }

// Which confirmation-box button looks selected: 1 "SIM", 2 "NAO", 0 neither or both.
int selected_button(const PtySession& s) {
  CellInfo box = s.cell(12, 30);
  bool sim = !same_look(s.cell(13, 35), box), nao = !same_look(s.cell(13, 42), box);
  return sim == nao ? 0 : sim ? 1 : 2;
}

// ------------------------------------------------------------------ the table of keys

// What must be seen after a key: "" when it is, else what was seen.
using Effect = std::function<std::string(const PtySession&)>;

Effect cursor_in_form(int col, std::optional<std::string> code = std::nullopt) {
  return [col, code](const PtySession& s) -> std::string {
    bool ok =
        s.cursor_row() == kFormRow && (col < 0 || s.cursor_col() == col) && (!code || code_field(s) == *code);
    if (ok) return "";
    return "cursor " + std::to_string(s.cursor_row()) + "," + std::to_string(s.cursor_col()) +
           ", code field '" + code_field(s) + "'";
  };
}

Effect highlight_on(int code, int col) {
  return [code, col](const PtySession& s) -> std::string {
    Highlight h = highlight(s);
    if (h.code == code && h.col == col) return "";
    return "highlight on item " + std::to_string(h.code) + ", column from " + std::to_string(h.col);
  };
}

Effect shows(std::string_view text, std::optional<int> button = std::nullopt) {
  return [text, button](const PtySession& s) -> std::string {
    if (!s.find_text(text)) return "no '" + std::string(text) + "' on the screen";
    if (button && selected_button(s) != *button)
      return "button " + std::to_string(selected_button(s)) + " selected";
    return "";
  };
}

Effect shows_not(std::string_view text, std::string_view instead) {
  return [text, instead](const PtySession& s) -> std::string {
    if (s.find_text(text)) return "'" + std::string(text) + "' still on the screen";
    if (!s.find_text(instead)) return "no '" + std::string(instead) + "' on the screen";
    return "";
  };
}

// One step of the script: keys sent first to get there (not judged), the key
// judged, keys sent after it that show its effect, and the effect.
struct Step {
  std::vector<const Key*> before;
  std::string before_text;
  const Key* key;
  std::string after_text;
  Effect effect;
};

// The script every type runs, from the entry form that opens at start-up on a
// table of 20 items (code field "  21"), through the browse and its boxes, to
// the end. Each step's effect differs from the state before it.
std::vector<Step> script() {
  auto form = [](int col, std::optional<std::string> code = std::nullopt) {
    return cursor_in_form(col, code);
  };
  return {
      // the code field
      {{}, "", &kEnd, "", form(12)},
      {{}, "", &kHome, "", form(kCodeCol)},
      {{}, "", &kRight, "", form(10)},
      {{}, "", &kLeft, "", form(kCodeCol)},
      {{}, "", &kCtrlRight, "", form(11)},
      {{}, "", &kCtrlLeft, "", form(kCodeCol)},
      {{}, "123", &kBackspace, "", form(11, "121 ")},  // typed over "  21": the cursor had moved
      {{}, "3", &kCtrlBackspace, "", form(kCodeCol, "    ")},
      {{}, "45", nullptr, "", nullptr},
      {{&kLeft, &kLeft}, "", &kDel, "", form(kCodeCol, "5   ")},
      {{}, "", &kInsert, "7", form(10, "75  ")},  // typed in front: insert mode
      {{}, "", &kF1, "", form(10, "75  ")},       // bound to the help hook: nothing
      {{}, "", &kCtrlY, "", form(10, "7   ")},
      {{}, "", &kCtrlU, "", form(-1, "  21")},  // the value the field was entered with
      {{&kHome}, "", &kCtrlT, "", form(kCodeCol, "21  ")},
      // between the fields (the read passes over description and price)
      {{}, "", &kDown, "", form(kQuantityCol)},
      {{}, "", &kUp, "", form(kCodeCol)},
      {{}, "", &kTab, "", form(kQuantityCol)},
      {{}, "", &kShiftTab, "", form(kCodeCol)},
      {{&kTab}, "", &kCtrlHome, "", form(kCodeCol)},
      // keys that end the read: the item is stored and the next form opens
      {{}, "", &kPgUp, "", form(kCodeCol, "  22")},
      {{}, "", &kPgDn, "", form(kCodeCol, "  23")},
      {{}, "", &kKeypadEnter, "", form(kQuantityCol)},
      {{}, "", &kEsc, "", shows_not("Incluindo produto...", kKeyHelp)},
      // the browse, on item 22 of 22, code column
      {{}, "", &kUp, "", highlight_on(21, 2)},
      {{}, "", &kDown, "", highlight_on(22, 2)},
      {{}, "", &kPgUp, "", highlight_on(8, 2)},
      {{}, "", &kPgDn, "", highlight_on(22, 2)},
      {{}, "", &kCtrlPgUp, "", highlight_on(1, 2)},
      {{}, "", &kCtrlPgDn, "", highlight_on(22, 2)},
      {{}, "", &kRight, "", highlight_on(22, 11)},
      {{}, "", &kLeft, "", highlight_on(22, 2)},
      {{}, "", &kEnd, "", highlight_on(22, 67)},
      {{}, "", &kHome, "", highlight_on(22, 2)},
      {{}, "", &kCtrlEnd, "", highlight_on(22, 67)},
      {{}, "", &kCtrlHome, "", highlight_on(22, 2)},
      // the correction box and the confirmation boxes
      {{}, "", &kEnter, "", shows("Alterando QTD e Preco")},
      {{}, "", &kEsc, "", shows_not("Alterando QTD e Preco", kKeyHelp)},
      {{}, "", &kDel, "", shows("Cuidado !!! - Apagar produto ?", 1)},
      {{}, "", &kRight, "", shows("Cuidado !!! - Apagar produto ?", 2)},
      {{}, "", &kLeft, "", shows("Cuidado !!! - Apagar produto ?", 1)},
      {{}, "", &kTab, "", shows("Cuidado !!! - Apagar produto ?", 2)},
      {{}, "", &kShiftTab, "", shows("Cuidado !!! - Apagar produto ?", 1)},
      {{}, "", &kClick, "", shows_not("Cuidado !!!", kKeyHelp)},  // on "NAO"
      {{}, "", &kBackspace, "", shows("Cuidado !!! Apagar todos os produtos ?", 1)},
      {{}, "", &kEsc, "", shows_not("Cuidado !!!", kKeyHelp)},
      {{}, "", &kInsert, "", shows("Incluindo produto...")},
      {{}, "", &kEsc, "", shows_not("Incluindo produto...", kKeyHelp)},
  };
}

// Waits until `effect` is seen (or the time is up); what was seen otherwise.
std::string await(PtySession& s, const Effect& effect, int timeout_ms = 15000) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  for (;;) {
    std::string problem = effect(s);
    if (problem.empty()) return "";
    if (Clock::now() - start > std::chrono::milliseconds(timeout_ms)) return problem;
    s.pump(20);
  }
}

void settle(PtySession& s) { s.wait_ready(); }

std::vector<rel::Record> twenty_items() {
  std::vector<rel::Record> records;
  for (int i = 1; i <= kItems; ++i)
    records.push_back({double(i), "Item " + std::to_string(i), 2.5, 1, rt::date_from_dbf("20240105"), false});
  return records;
}

// The keypad modes the entry's smkx switches on: application cursor keys and keypad.
std::pair<bool, bool> keypad_modes(const TerminfoEntry& entry) {
  std::string smkx = entry.get("smkx");
  return {smkx.find("\x1b[?1h") != std::string::npos, smkx.find("\x1b=") != std::string::npos};
}

TEST(TerminalTypes, EveryKeyAsEachTypeSendsIt) {
  std::vector<std::string> names;  // the matrix's columns, in script order
  std::map<std::string, std::map<std::string, std::string>> matrix;
  std::map<std::string, std::string> notes;
  for (const char* type : kTypes) {
    SCOPED_TRACE(type);
    TerminfoEntry entry = terminals::read_terminfo(type);
    testsupport::TempDir dir;
    rel::write_table(dir / "ITENS.dbf", twenty_items());
    rel::Launch how;
    how.dir = dir.path();
    how.env = {{"TERM", type}};
    auto s = rel::start_program(how);
    ASSERT_TRUE(s->find_text("Incluindo produto...")) << s->screen_text();
    auto [cursor_keys, keypad] = keypad_modes(entry);
    EXPECT_EQ(s->application_cursor_keys(), cursor_keys) << "keypad mode on at start";
    EXPECT_EQ(s->application_keypad(), keypad) << "keypad mode on at start";

    std::map<std::string, std::string>& row = matrix[type];
    for (const Step& step : script()) {
      for (const Key* k : step.before) s->send(bytes_of(*k, entry).first);
      if (!step.before_text.empty()) s->send(step.before_text);
      if (!step.key) {
        settle(*s);
        continue;
      }
      auto [bytes, lacking] = step.key == &kClick && entry.has("kmous")
                                  ? std::pair{click_at(entry, 13, 42), std::string()}
                                  : bytes_of(*step.key, entry);
      settle(*s);
      s->send(bytes);
      if (!step.after_text.empty()) {
        settle(*s);
        s->send(step.after_text);
      }
      std::string problem = await(*s, step.effect);
      EXPECT_EQ(problem, "") << step.key->name;
      std::string name = step.key->name;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      std::string& cell = row[name];
      std::string result = !problem.empty()      ? "FAIL"
                           : lacking.empty()     ? "ok"
                           : step.key == &kClick ? "n/a"
                                                 : "ok*";
      if (cell.empty() || result == "FAIL") cell = result;
      if (!lacking.empty()) notes[std::string(type) + " " + name] = lacking;
    }
    s->send("\x1b");
    EXPECT_EQ(s->wait_exit(), 0);
    EXPECT_FALSE(s->application_cursor_keys()) << "keypad mode off at the end";
    EXPECT_FALSE(s->application_keypad()) << "keypad mode off at the end";
    EXPECT_EQ(rel::examine_table(dir / "ITENS.dbf").records.size(), size_t(kItems + 2));
  }

  // The matrix, for the record: "ok" the key as the type's entry gives it,
  // "ok*" as sent where the entry has no such key, "n/a" a key the type does
  // not have (see the notes).
  std::string out = "type";
  for (const std::string& n : names) out += " | " + n;
  out += "\n";
  for (const char* type : kTypes) {
    out += type;
    for (const std::string& n : names) out += " | " + matrix[type][n];
    out += "\n";
  }
  for (const auto& [where, why] : notes) out += "* " + where + ": " + why + "\n";
  std::printf("%s", out.c_str());
}

// ------------------------------------------------------------------ rendering

// What in `out` this terminal type does not have: SGR parameters beyond its
// colours and attributes, private modes none of its strings set, and, outside a
// UTF-8 locale, any byte above 0x7F. "" when nothing.
std::string beyond_the_type(const std::string& out, const TerminfoEntry& entry, bool utf8) {
  std::string problems;
  auto note = [&problems](const std::string& what) {
    if (problems.find(what) == std::string::npos) problems += what + "; ";
  };
  std::string own;  // every string of the entry that may set a private mode
  for (const char* name :
       {"smcup", "rmcup", "cnorm", "civis", "cvvis", "smkx", "rmkx", "clear", "smam", "rmam"})
    own += entry.get(name) + "|";
  const int colors = entry.colors;
  for (size_t i = 0; (i = out.find("\x1b[", i)) != std::string::npos;) {
    size_t end = i + 2;
    while (end < out.size() && ((out[end] >= 0x30 && out[end] <= 0x3F) || out[end] == ' ')) ++end;
    if (end >= out.size()) break;
    std::string body = out.substr(i + 2, end - i - 2);
    char final_byte = out[end];
    std::string seq = out.substr(i, end - i + 1);
    i = end + 1;
    if (!body.empty() && body[0] == '?' && (final_byte == 'h' || final_byte == 'l')) {
      bool mouse = body == "?1000" || body == "?1006";
      if (mouse ? !entry.has("kmous") : own.find(seq) == std::string::npos) note("mode " + body + final_byte);
      continue;
    }
    if (final_byte != 'm') continue;
    std::vector<int> p;
    std::string field;
    for (char c : body + ";") {
      if (c == ';' || c == ':') {
        p.push_back(field.empty() ? 0 : std::stoi(field));
        field.clear();
      } else {
        field += c;
      }
    }
    for (size_t k = 0; k < p.size(); ++k) {
      int v = p[k];
      if (v == 38 || v == 48) {
        bool indexed = k + 2 < p.size() && p[k + 1] == 5;
        if (!indexed || p[k + 2] >= colors) note("colour " + seq.substr(1));
        k += indexed ? 2 : p.size();
      } else if ((v >= 30 && v <= 37) || (v >= 40 && v <= 47) || v == 39 || v == 49) {
        if (colors < 8) note("colour " + seq.substr(1));
      } else if ((v >= 90 && v <= 97) || (v >= 100 && v <= 107)) {
        if (colors < 16) note("bright colour " + seq.substr(1));
      } else if (v == 1 || v == 22) {
        if (!entry.has("bold")) note("bold");
      } else if (v == 4 || v == 24) {
        if (!entry.has("smul")) note("underline");
      } else if (v == 7 || v == 27) {
        if (!entry.has("rev")) note("reverse");
      } else if ((v == 10 || v == 11) &&
                 entry.get("sgr").find(";" + std::to_string(v)) != std::string::npos) {
        // the Linux console's character sets, as its sgr selects them
      } else if (v != 0) {
        note("attribute " + std::to_string(v));
      }
    }
  }
  if (!utf8)
    for (unsigned char c : out)
      if (c > 0x7F) {
        note("bytes above 0x7F");
        break;
      }
  return problems;
}

// On each type and locale: the glyphs and colours where the type has them;
// where it has fewer, the field being edited, the grid's highlight and the
// selected button still stand apart; and the output holds nothing the type
// lacks.
TEST(TerminalTypes, EachTypeGetsOnlyWhatItHas) {
  for (const char* type : kTypes) {
    for (const char* locale : {"C.UTF-8", "C"}) {
      SCOPED_TRACE(std::string(type) + " " + locale);
      const bool utf8 = std::string(locale) != "C";
      // libvterm 0.3 scrolls the screen when a repeat (REP) ends in the last
      // column and the last cell follows with autowrap off, as ncurses writes
      // the bottom row for xterm-kitty outside UTF-8; a real terminal does not.
      // There only the output is judged.
      const bool emulator_reads_it = !(std::string(type) == "xterm-kitty" && !utf8);
      TerminfoEntry entry = terminals::read_terminfo(type);
      testsupport::TempDir dir;
      rel::write_table(dir / "ITENS.dbf", twenty_items());
      rel::Launch how;
      how.dir = dir.path();
      how.env = {{"TERM", type}, {"LANG", locale}, {"LC_ALL", locale}};
      auto s = rel::start_program(how);
      ASSERT_TRUE(s->find_text("Incluindo produto...")) << s->screen_text();

      if (!emulator_reads_it) {
        s->send("\x1b");
        ASSERT_TRUE(s->wait_ready());
        s->send("\x1b");
        EXPECT_EQ(s->wait_exit(), 0);
        EXPECT_EQ(beyond_the_type(s->raw_output(), entry, utf8), "");
        continue;
      }

      // The entry form: the code field being edited, the quantity not, the label.
      CellInfo edited = s->cell(kFormRow, 12), unselected = s->cell(kFormRow, 58),
               label = s->cell(kFormRow, 2);
      EXPECT_FALSE(same_look(edited, unselected)) << "edited field and the others";
      EXPECT_FALSE(same_look(edited, label)) << "edited field and its label";
      const bool colour = entry.colors >= 8;
      EXPECT_EQ(edited.bg, colour ? 1 : e2e::kDefaultColor);  // red
      EXPECT_EQ(edited.fg, entry.colors >= 16 ? 15 : colour ? 7 : e2e::kDefaultColor);
      EXPECT_EQ(edited.bold, entry.colors < 16);  // bright white as bold where there is no bright

      ASSERT_EQ(rel::type(*s, "\x1b"), rel::Answer::kShown);
      Highlight h = highlight(*s);
      EXPECT_EQ(h.code, kItems) << "the highlight stands apart";
      EXPECT_EQ(h.col, 2);

      ASSERT_EQ(rel::type(*s, bytes_of(kDel, entry).first), rel::Answer::kShown);
      EXPECT_EQ(selected_button(*s), 1);
      EXPECT_EQ(rel::type(*s, "\t"), rel::Answer::kShown) << "Tab changes what the screen shows";
      EXPECT_EQ(selected_button(*s), 2);
      ASSERT_EQ(rel::type(*s, "\x1b"), rel::Answer::kShown);

      ASSERT_EQ(rel::type(*s, "\r"), rel::Answer::kShown);  // the correction box
      EXPECT_FALSE(same_look(s->cell(15, 22), s->cell(16, 22))) << "quantity being edited, price not";
      EXPECT_EQ(s->glyph(13, 10), utf8 ? U'╔' : U'+');
      EXPECT_EQ(s->glyph(13, 11), utf8 ? U'═' : U'=');
      ASSERT_EQ(rel::type(*s, "\x1b"), rel::Answer::kShown);
      s->send("\x1b");
      EXPECT_EQ(s->wait_exit(), 0);

      EXPECT_EQ(beyond_the_type(s->raw_output(), entry, utf8), "");
    }
  }
}

}  // namespace
