// Hostile text and hostile terminals. Descriptions holding escape sequences,
// control bytes and bytes 0x80-0xFF must reach the terminal as glyphs only:
// the bytes the program writes to the pty are checked for anything but the
// driver's own control sequences. A terminal smaller than 25x80, and resizes
// while the entry form, the correction box and a confirmation box are open,
// leave the program usable and the table intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "runtime/console/cp437.h"
#include "tests/reliability/reliability.h"
#include "tests/support/temp_dir.h"

namespace rel {
namespace {

using e2e::PtySession;

// Descriptions (20 bytes each): sequences a terminal would act on, then every
// byte value in order.
std::vector<std::string> hostile_descriptions() {
  std::vector<std::string> out = {
      std::string("\x1b]0;pwned\x07title"),       // sets the window title
      std::string("\x1b[2J\x1b[31mRED\x07\x07"),  // clears the screen, colours, rings
      std::string("\x9b"
                  "2J\x90q\x9c\x9d"
                  "0;x\x9c\x85\x8d\x8e",
                  14),  // the same as C1 bytes
      std::string("\x1b"
                  "c\x1bP1$r\x1b\\\x0e\x0f\x18\x1a",
                  13),  // reset, DCS, shifts, cancel
  };
  for (int first = 0; first < 256; first += 20) {
    std::string d;
    for (int b = first; b < first + 20 && b < 256; ++b) d += static_cast<char>(b);
    out.push_back(d);
  }
  return out;
}

// The first problem in what the program wrote to its terminal: text that is
// not UTF-8, a control byte that no driver sequence explains, or an escape
// sequence of a kind the driver never sends (string controls above all).
std::string output_problem(const std::string& raw) {
  for (size_t i = 0; i < raw.size();) {
    auto b = static_cast<unsigned char>(raw[i]);
    if (b == 0x1b) {
      if (i + 1 >= raw.size()) return "a lone ESC at the end";
      char kind = raw[i + 1];
      if (kind == '[') {  // CSI: parameters and intermediates, then one final byte
        size_t j = i + 2;
        while (j < raw.size() && static_cast<unsigned char>(raw[j]) >= 0x20 &&
               static_cast<unsigned char>(raw[j]) <= 0x3f)
          ++j;
        if (j >= raw.size() || static_cast<unsigned char>(raw[j]) < 0x40 ||
            static_cast<unsigned char>(raw[j]) > 0x7e)
          return "a broken CSI sequence at byte " + std::to_string(i);
        i = j + 1;
        continue;
      }
      if (kind == '(' || kind == ')') {  // character set designation
        i += 3;
        continue;
      }
      if (kind == '=' || kind == '>' || kind == '7' || kind == '8' || kind == 'M') {
        i += 2;
        continue;
      }
      return std::string("an ESC ") + kind + " sequence at byte " + std::to_string(i);
    }
    if (b < 0x20 && b != '\r' && b != '\n' && b != '\b' && b != '\t')
      return "control byte " + std::to_string(b) + " at byte " + std::to_string(i);
    if (b == 0x7f) return "DEL at byte " + std::to_string(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = b >= 0xf0 && b < 0xf5 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 && b < 0xe0 ? 2 : 0;
    if (n == 0 || i + n > raw.size())
      return "byte " + std::to_string(b) + " outside UTF-8 at " + std::to_string(i);
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(raw[i + k]) & 0xc0) != 0x80)
        return "byte " + std::to_string(b) + " outside UTF-8 at " + std::to_string(i);
    i += n;
  }
  return "";
}

// The judge itself must see what it is there to catch.
TEST(OutputJudge, TellsDriverSequencesFromHostileBytes) {
  const std::pair<std::string, bool> cases[] = {
      {"\x1b[?1049h\x1b[1;1H\x1b[39;49m\x1b(B\x1b[m\r\n", true},
      {"\xe2\x94\x82 \xc2\x9b \xc3\x87", true},  // glyphs whose bytes include 0x9B
      {"\x1b]0;pwned\x07", false},
      {"\x1bP1$r\x1b\\", false},
      {"a\x07", false},
      {"\x9b"
       "2J",
       false},
      {"\x85", false},
      {"\xc3", false},
      {"\x7f", false},
      {"\x0e", false},
      {"\x1b[2", false},
  };
  for (const auto& [bytes, fine] : cases)
    EXPECT_EQ(output_problem(bytes).empty(), fine) << testing::PrintToString(bytes);
}

class Hostile : public ::testing::Test {
 protected:
  void table(const std::vector<std::string>& descriptions) {
    std::vector<Record> records;
    for (size_t i = 0; i < descriptions.size(); ++i)
      records.push_back({static_cast<double>(i + 1), descriptions[i], 1.5 * static_cast<double>(i + 1), 2,
                         rt::date_from_dbf("20240510"), false});
    write_table(dir_ / "ITENS.dbf", records);
  }
  std::unique_ptr<PtySession> start(int rows = 25, int cols = 80, const std::string& locale = "C.UTF-8") {
    Launch how;
    how.dir = dir_.path();
    how.rows = rows;
    how.cols = cols;
    how.env = {{"LANG", locale}, {"LC_ALL", locale}};
    return start_program(how);
  }
  // The glyphs of the description cells (columns 11 to 30) of the grid row
  // that shows item `cod`; empty when no row shows it.
  static std::u32string shown_description(const PtySession& s, int cod) {
    for (int row = 5; row <= 18; ++row) {
      std::string code = s.row_text(row).substr(0, 8);
      if (code.find_first_not_of(' ') != std::string::npos && std::stoi(code) == cod) {
        std::u32string out;
        for (int col = 11; col < 31; ++col) out += s.glyph(row, col);
        return out;
      }
    }
    return U"";
  }
  static void expect_glyphs(const PtySession& s, int cod, const std::string& bytes, bool unicode) {
    std::u32string want;
    for (char c : bytes) {
      auto b = static_cast<uint8_t>(c);
      want += unicode ? rt::cp437_to_unicode(b) : static_cast<char32_t>(rt::cp437_to_ascii(b));
    }
    want.resize(20, U' ');
    EXPECT_TRUE(shown_description(s, cod) == want) << "item " << cod << "\n" << s.screen_text();
  }
  testsupport::TempDir dir_;
};

// In a UTF-8 locale the glyphs of code page 437; in the C locale their
// printable ASCII stand-ins, and then not one byte above 0x7F.
class Glyphs : public Hostile, public ::testing::WithParamInterface<std::string> {};

TEST_P(Glyphs, DescriptionsReachTheTerminalAsGlyphsOnly) {
  const bool unicode = GetParam() != "C";
  const std::vector<std::string> descriptions = hostile_descriptions();
  table(descriptions);
  const std::string before = read_bytes(dir_ / "ITENS.dbf");
  auto s = start(25, 80, GetParam());
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
  const size_t first_screen = s->raw_output().size();

  ASSERT_EQ(type(*s, kEsc), Answer::kShown);  // browsing, on the last item
  const int n = static_cast<int>(descriptions.size());
  for (int cod = n; cod > n - 14; --cod)
    expect_glyphs(*s, cod, descriptions[static_cast<size_t>(cod - 1)], unicode);
  for (int i = 1; i < n; ++i) ASSERT_EQ(type(*s, kUp), Answer::kShown);  // scrolls to the first item
  for (int cod = 1; cod <= 4; ++cod)
    expect_glyphs(*s, cod, descriptions[static_cast<size_t>(cod - 1)], unicode);
  ASSERT_EQ(type(*s, kEnter), Answer::kShown);  // the correction box over the first items
  ASSERT_EQ(type(*s, kEsc), Answer::kShown);
  ASSERT_EQ(type(*s, kDel), Answer::kShown);
  ASSERT_EQ(type(*s, "n"), Answer::kShown);
  s->send(kEsc);
  ASSERT_EQ(s->wait_exit(), 0);

  const std::string& raw = s->raw_output();
  EXPECT_EQ(output_problem(raw), "");
  // (C1 bytes are judged above: 0x9B is also a UTF-8 continuation byte.)
  for (std::string forbidden : {"\x1b]0;pwned", "pwned\x07", "\x1b[31mRED", "\x07",
                                "\x1b"
                                "c",
                                "\x1bP"})
    EXPECT_EQ(raw.find(forbidden), std::string::npos)
        << "the output holds " << testing::PrintToString(forbidden);
  // The one clear after the first screen is the blank terminal the run leaves behind.
  EXPECT_EQ(raw.find("\x1b[2J", first_screen), raw.size() - 4) << "a clear before the end";
  EXPECT_EQ(s->bells(), 0);
  if (!unicode) {
    EXPECT_EQ(
        std::count_if(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }),
        0);
  }
  EXPECT_EQ(read_bytes(dir_ / "ITENS.dbf"), before);
}

INSTANTIATE_TEST_SUITE_P(Locales, Glyphs, ::testing::Values("C.UTF-8", "C"), [](const auto& locale) {
  return locale.param == "C" ? std::string("C") : std::string("Utf8");
});

TEST_F(Hostile, ASmallTerminalAtStartStillWorks) {
  table({"Produto 0000000001"});
  auto s = start(20, 60);
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
  // The console is the window's size; the form lies below its last row and
  // changes nothing visible, but the keys reach it all the same.
  for (const std::string& k : {kEnter, kEnter, kEsc, kUp, kEnter, std::string("5"), kPgDn}) {
    s->send(k);
    ASSERT_TRUE(s->wait_ready());
    ASSERT_TRUE(s->running()) << s->stderr_text();
  }
  EXPECT_EQ(output_problem(s->raw_output()), "");
  s->send(kEsc);
  ASSERT_EQ(s->wait_exit(), 0) << s->stderr_text();
  EXPECT_EQ(s->stderr_text(), "");

  TableState st = examine_table(dir_ / "ITENS.dbf");
  ASSERT_EQ(st.problem, "");
  ASSERT_EQ(st.records.size(), 2u);
  EXPECT_EQ(st.records[0].qtd, 5);
  EXPECT_EQ(st.records[1].descricao, "Produto 0000000002");
  EXPECT_TRUE(st.end_mark);
}

struct ResizeCase {
  const char* name;
  std::vector<std::string> open;   // keys that open what is up during the resizes
  std::string box_text;            // shown while it is open
  std::vector<std::string> close;  // keys that close it without a change
};

class Resized : public Hostile, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(Resized, WhileAFormOrBoxIsOpen) {
  const ResizeCase& c = GetParam();
  table({"Produto 0000000001", "Produto 0000000002"});
  const std::string before = read_bytes(dir_ / "ITENS.dbf");
  auto s = start();
  ASSERT_TRUE(s->find_text(kEntryMessage));
  for (const std::string& k : c.open) ASSERT_EQ(type(*s, k), Answer::kShown);
  ASSERT_TRUE(s->find_text(c.box_text)) << s->screen_text();

  for (auto [rows, cols] : {std::pair{20, 60}, std::pair{10, 30}, std::pair{40, 132}, std::pair{25, 80}}) {
    s->resize(rows, cols);
    ASSERT_TRUE(s->wait_ready());
    ASSERT_TRUE(s->running());
  }
  // Back at 25x80 the whole screen is there again.
  EXPECT_TRUE(s->find_text(c.box_text)) << s->screen_text();
  EXPECT_TRUE(s->find_text("Pedido feito com DbEdit")) << s->screen_text();
  for (const std::string& k : c.close) ASSERT_EQ(type(*s, k), Answer::kShown);
  EXPECT_EQ(output_problem(s->raw_output()), "");
  s->send(kEsc);
  ASSERT_EQ(s->wait_exit(), 0);
  EXPECT_EQ(s->stderr_text(), "");
  EXPECT_EQ(read_bytes(dir_ / "ITENS.dbf"), before);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, Resized,
    ::testing::Values(
        ResizeCase{"EntryForm", {}, std::string(kEntryMessage), {kEsc}},
        ResizeCase{"CorrectionBox", {kEsc, kEnter}, "Alterando QTD e Preco", {kEsc}},
        ResizeCase{"RemovalBox", {kEsc, kDel}, "Cuidado !!! - Apagar produto ?", {"n"}},
        ResizeCase{"RemoveAllBox", {kEsc, kBackspace}, "Cuidado !!! Apagar todos os produtos ?", {"n"}}),
    [](const auto& resize_case) { return std::string(resize_case.param.name); });

}  // namespace
}  // namespace rel
