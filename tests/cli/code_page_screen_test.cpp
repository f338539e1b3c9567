// The table's code page on a real screen: the program in a pseudo-terminal,
// read by libvterm. The descriptions follow --codepage; the grid's own rules
// and bars stay code page 437 whatever the table's page; the file is not
// touched by the choice (the header's code-page byte keeps no meaning).
#include <filesystem>

#include "tests/cli/cli_fixture.h"
#include "tests/support/pty_session.h"

namespace {

using tabletest::item;

constexpr int kRed = 1;

class CodePageScreen : public clitest::CliTest {};

TEST_F(CodePageScreen, DescriptionsFollowTheCodePageAndTheRulesStay) {
  // "Pão de açúcar" as LibreOffice's dBase filter writes it (850), and "Ação É º"
  // in code page 1252, whose letters sit where code page 437 has its frames.
  const std::string table = tabletest::start_file({
      item(' ', "1",
           "P\xC6o de a\x87\xA3"
           "car",
           "12.50", "3", "20261222"),
      item(' ', "2", "A\xE7\xE3o \xC9 \xBA", "1.00", "1", "20261222"),
  });
  struct Case {
    std::string page;
    std::string first, second;
  };
  const Case cases[] = {
      {"437", "P\u255Eo de a\u00E7\u00FAcar", "A\u03C4\u03C0o \u2554 \u2551"},
      {"850", "P\u00E3o de a\u00E7\u00FAcar", "A\u00FE\u00D2o \u2554 \u2551"},
      {"1252", "P\u00C6o de a\u2021\u00A3car", "A\u00E7\u00E3o \u00C9 \u00BA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("code page " + c.page);
    tabletest::write_file("ITENS.dbf", table);
    e2e::Options o;
    o.argv = {PEDIDO_PROGRAM, "--codepage=" + c.page};
    o.cwd = dir().path().string();
    e2e::PtySession s(o);
    ASSERT_TRUE(s.wait_for_text("Incluindo produto...")) << s.screen_text();
    ASSERT_TRUE(s.wait_ready());
    EXPECT_NE(s.row_text(5).find(c.first), std::string::npos) << s.row_text(5);
    EXPECT_NE(s.row_text(6).find(c.second), std::string::npos) << s.row_text(6);
    EXPECT_EQ(s.glyph(4, 9), U'\u2564');
    EXPECT_EQ(s.glyph(5, 9), U'\u2502');
    EXPECT_EQ(s.glyph(6, 32), U'\u2502');
    EXPECT_EQ(s.glyph(19, 65), U'\u2567');
    // The highlighted description, drawn apart from its row, in the same page.
    s.send("\x1b");
    ASSERT_TRUE(s.wait_ready());
    s.send("\x1b[C");
    ASSERT_TRUE(s.wait_ready());
    EXPECT_EQ(s.cell(6, 12).bg, kRed);
    EXPECT_NE(s.row_text(6).find(c.second), std::string::npos) << s.row_text(6);
    s.send("\x1b");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(tabletest::read_file("ITENS.dbf"), table);
  }
}

}  // namespace
