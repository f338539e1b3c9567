// An order keyed against a small catalogue by the real program in a
// pseudo-terminal read by libvterm: a known code, an unknown one with its
// message, the F2 list narrowed by an accented word and closed with Esc, a
// product taken from it; the stored records read back with dbfread. A bad
// catalogue ends the program before it takes the terminal.
#include <filesystem>

#include "tests/cli/cli_fixture.h"
#include "tests/support/dbfread.h"
#include "tests/support/key_bytes.h"
#include "tests/support/pty_session.h"

namespace {

using e2e::kEnter;
using e2e::kEsc;
const std::string kF2 = "\x1bOQ";

class CatalogScreen : public clitest::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    std::filesystem::copy_file(testsupport::shipped_table(), dir().path() / "ITENS.dbf");
    tabletest::write_file("produtos.csv",
                          "C\xC3\xB3"
                          "digo;Descri\xC3\xA7\xC3\xA3o;Pre\xC3\xA7o\n"
                          "7;Caneta azul;2,50\n"
                          "12;P\xC3\xA3o franc\xC3\xAAs;\"0,75\"\n"
                          "30;A\xC3\xA7\xC3\xBA"
                          "car refinado;4,99\n");
  }
  e2e::Options options() const {
    e2e::Options o;
    o.argv = {PEDIDO_PROGRAM, "--codepage=850"};
    o.cwd = dir().path().string();
    o.env["PEDIDO_CATALOG"] = "produtos.csv";
    return o;
  }
};

TEST_F(CatalogScreen, OrderKeyedAgainstTheCatalogue) {
  e2e::PtySession s(options());
  ASSERT_TRUE(s.wait_for_text("Incluindo produto...   <F2> lista de produtos")) << s.screen_text();
  ASSERT_TRUE(s.wait_ready());

  s.send("7" + kEnter);
  ASSERT_TRUE(s.wait_for_text("Caneta azul")) << s.screen_text();
  s.send(kEnter);  // quantity 1: stored, the form again
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(21).find("   2 ") != std::string::npos; }))
      << s.screen_text();

  s.send("99" + kEnter);
  ASSERT_TRUE(s.wait_for_text("Produto n\u00E3o cadastrado")) << s.screen_text();
  ASSERT_TRUE(s.wait_ready());                     // the whole screen of this key, not the first bytes of it
  EXPECT_EQ(s.row_text(24).find("Produto"), 29u);  // centred
  s.send("12" + kEnter);
  ASSERT_TRUE(s.wait_for_text("P\u00E3o franc\u00EAs")) << s.screen_text();
  ASSERT_TRUE(s.wait_ready());
  EXPECT_NE(s.row_text(24).find("<F2> lista de produtos"), std::string::npos);
  s.send("3" + kEnter);
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(21).find("   3 ") != std::string::npos; }))
      << s.screen_text();
  ASSERT_TRUE(s.wait_ready());

  const std::string before = s.screen_text();
  s.send(kF2);
  ASSERT_TRUE(s.wait_for_text("A\u00E7\u00FAcar refinado")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text("Caneta azul"));
  s.send("a\u00E7\u00FA");  // typed with its accents, found with them or without
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("Caneta azul") == std::string::npos; }))
      << s.screen_text();
  EXPECT_NE(s.screen_text().find("A\u00E7\u00FAcar refinado"), std::string::npos);
  s.send(kEsc);
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text() == before; })) << s.screen_text();

  s.send(kF2);
  ASSERT_TRUE(s.wait_for_text("Caneta azul"));
  s.send("p\u00E3o");  // ã, which the keys' code page 437 lacks, narrows as its letter
  ASSERT_TRUE(s.wait_until([&] {
    return s.screen_text().find(" pao ") != std::string::npos &&
           s.screen_text().find("Caneta azul") == std::string::npos;
  })) << s.screen_text();
  EXPECT_NE(s.screen_text().find("  12  P\u00E3o franc\u00EAs"), std::string::npos);
  s.send(kEsc);
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text() == before; })) << s.screen_text();

  s.send(kF2);
  ASSERT_TRUE(s.wait_for_text("A\u00E7\u00FAcar refinado"));
  s.send("pao");
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find("Caneta azul") == std::string::npos; }));
  s.send(kEnter);  // takes P\u00E3o franc\u00EAs: the form is in the quantity
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(21).find("  12 ") != std::string::npos; }))
      << s.screen_text();
  s.send(kEnter);
  ASSERT_TRUE(s.wait_until([&] { return s.row_text(21).find("   4 ") != std::string::npos; }))
      << s.screen_text();
  s.send(kEsc);
  ASSERT_TRUE(s.wait_ready());
  s.send(kEsc);
  EXPECT_EQ(s.wait_exit(), 0);

  testsupport::DbfreadView view = testsupport::dbfread(dir().path() / "ITENS.dbf");
  ASSERT_EQ(view.error, "");
  ASSERT_EQ(view.records.size(), 3u);
  const double codes[] = {7, 12, 12}, prices[] = {2.5, 0.75, 0.75}, quantities[] = {1, 3, 1};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(view.records[k].number("COD"), codes[k]) << k;
    EXPECT_EQ(view.records[k].number("PRECO"), prices[k]) << k;
    EXPECT_EQ(view.records[k].number("QTD"), quantities[k]) << k;
  }
  EXPECT_EQ(view.records[0].text("DESCRICAO"), "Caneta azul");
  // The description in code page 850, as --codepage asked: ã 0xC6, ê 0x88.
  EXPECT_NE(tabletest::read_file("ITENS.dbf").find("P\xC6o franc\x88s          "), std::string::npos);
}

TEST_F(CatalogScreen, BadCatalogueEndsBeforeTheTerminalIsTaken) {
  tabletest::write_file("produtos.csv", "COD,DESCRICAO,PRECO\n5,a,1\n5,b,2\n");
  const std::string table = tabletest::read_file("ITENS.dbf");
  e2e::PtySession s(options());
  EXPECT_EQ(s.wait_exit(), 2);
  EXPECT_EQ(s.stderr_text(), "pedido: produtos.csv:3: the code 5 is given twice, first in line 2\n");
  // Nothing reached the terminal: no alternate screen, no mode set, no byte.
  EXPECT_FALSE(s.alt_screen());
  EXPECT_EQ(s.raw_output(), "");
  EXPECT_EQ(tabletest::read_file("ITENS.dbf"), table);
}

}  // namespace
