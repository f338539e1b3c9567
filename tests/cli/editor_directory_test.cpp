// The editor started with a DIRECTORY, from somewhere else: it works on that
// directory's ITENS.dbf, names the table as ITENS.dbf in its messages as when
// started inside it, and leaves the current directory alone.
#include <filesystem>

#include "tests/cli/cli_fixture.h"
#include "tests/support/pty_session.h"

namespace {

class EditorDirectory : public clitest::CliTest {
 protected:
  e2e::Options in_dir(const std::string& directory) const {
    e2e::Options o;
    o.argv = {PEDIDO_PROGRAM, directory};
    o.cwd = dir().path().string();
    return o;
  }
};

TEST_F(EditorDirectory, StoresTheItemInTheDirectorysTable) {
  std::filesystem::create_directory("order 42");
  std::filesystem::copy_file(testsupport::shipped_table(), "order 42/ITENS.dbf");
  e2e::PtySession s(in_dir("order 42"));
  ASSERT_TRUE(s.wait_for_text("Incluindo produto...")) << s.screen_text();
  ASSERT_TRUE(s.wait_ready());
  s.send("\r");
  ASSERT_TRUE(s.wait_ready());
  s.send("\r");  // stored; the form opens again for the next one
  ASSERT_TRUE(s.wait_for_text("Codigo:   2")) << s.screen_text();
  s.send("\x1b");
  ASSERT_TRUE(s.wait_ready());
  s.send("\x1b");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists("ITENS.dbf"));
  EXPECT_NE(clitest::run_program({"--export=csv", "order 42"}).out.find("\r\n1,Produto 0000000001,"),
            std::string::npos);
}

TEST_F(EditorDirectory, TheErrorBoxNamesTheTableAsInsideIt) {
  std::filesystem::create_directory("empty");
  e2e::PtySession s(in_dir("empty"));
  ASSERT_TRUE(s.wait_for_text("Error DBFNTX/1001  Open error: ITENS.dbf")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_text("(DOS Error 2)"));
  ASSERT_TRUE(s.wait_ready());
  s.send("d");  // Default gives the table up
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists("empty/ITENS.dbf"));
}

}  // namespace
