// The bash completion as a user meets it: an interactive bash in a pty, the
// file loaded as bash-completion loads it (and, for a user without that
// package, sourced on its own), Tab pressed, the line read off the screen.
// The formats offered are those --help lists, so a new one cannot be missed.
#include <filesystem>
#include <fstream>

#include "tests/cli/cli_fixture.h"
#include "tests/support/pty_session.h"

namespace {

class Completion : public clitest::CliTest {};

std::vector<std::string> formats_in_help() {
  const std::string help = clitest::run_program({"--help"}).out;
  const std::string marker = "FORMAT is one of: ";
  const size_t at = help.find(marker);
  std::vector<std::string> names;
  if (at == std::string::npos) return names;
  std::string list = help.substr(at + marker.size(), help.find('\n', at) - at - marker.size());
  for (size_t start = 0, comma; start < list.size(); start = comma + 2) {
    comma = std::min(list.find(", ", start), list.size());
    names.push_back(list.substr(start, comma - start));
  }
  return names;
}

TEST_F(Completion, TabCompletesOptionsValuesAndNamesWithBlanks) {
  std::filesystem::create_directory("order 42");
  std::ofstream("nota fiscal.csv").put('\n');
  std::ofstream("produtos da loja.csv").put('\n');
  const std::vector<std::string> formats = formats_in_help();
  ASSERT_FALSE(formats.empty());
  struct Loader {
    std::string name, commands;
  };
  const Loader loaders[] = {
      {"bash-completion",
       "source /usr/share/bash-completion/bash_completion; "
       "source " PEDIDO_SOURCE_DIR "/data/bash-completion/pedido\r"},
      {"the file alone", "source " PEDIDO_SOURCE_DIR "/data/bash-completion/pedido\r"},
  };
  // What is typed, and the line Tab leaves (the cursor at its end).
  const std::pair<std::string, std::string> lines[] = {
      {"pedido --exp", "pedido --export="},  // no blank: the value follows
      {"pedido --export=j", "pedido --export=json "},
      {"pedido --export x", "pedido --export xlsx "},
      {"pedido --codepage=8", "pedido --codepage=850 "},
      {"pedido --rep", "pedido --repair "},
      {"pedido ord", "pedido order\\ 42/"},
      {"pedido --output nota", "pedido --output nota\\ fiscal.csv "},
      {"pedido --cat", "pedido --catalog="},
      {"pedido --catalog=prod", "pedido --catalog=produtos\\ da\\ loja.csv "},
  };
  for (const Loader& loader : loaders) {
    SCOPED_TRACE(loader.name);
    e2e::Options o;
    // bash prompts and echoes on its standard error, which the harness keeps apart.
    o.argv = {"/bin/sh", "-c", "exec /bin/bash --noprofile --norc -i 2>&1"};
    o.cwd = dir().path().string();
    o.env["PS1"] = "$ ";
    o.env["INPUTRC"] = "/dev/null";
    o.env["HOME"] = dir().path().string();
    e2e::PtySession s(o);
    ASSERT_TRUE(s.wait_for_text("$ ")) << s.screen_text();
    // Typed while a command runs, the keys would meet the line discipline, not
    // readline: each line waits for the prompt (or the screen) it follows.
    s.send(loader.commands);
    s.send("echo loaded\r");
    ASSERT_TRUE(s.wait_until([&] {  // the echo's line, then the prompt under it
      int row = s.cursor_row();
      return row > 0 && s.row_text(row - 1).starts_with("loaded ") && s.row_text(row).starts_with("$ ") &&
             s.cursor_col() == 2;
    })) << s.screen_text();
    auto on_an_empty_line = [&] {
      return s.row_text(0) == "$ " + std::string(78, ' ') && s.cursor_row() == 0 && s.cursor_col() == 2;
    };
    for (const auto& [typed, completed] : lines) {
      SCOPED_TRACE(typed);
      s.send("\x15\x0c");  // an empty line on a clear screen
      ASSERT_TRUE(s.wait_until(on_an_empty_line)) << s.screen_text();
      s.send(typed + "\t");
      const std::string want = "$ " + completed + " ";
      const int col = static_cast<int>(2 + completed.size());
      EXPECT_TRUE(s.wait_until([&] {
        return s.row_text(0).substr(0, want.size()) == want && s.cursor_col() == col;
      })) << s.row_text(0);
    }
    // Two Tabs list the choices, in columns on the rows under the line.
    const std::pair<std::string, std::vector<std::string>> lists[] = {
        {"pedido --export=", formats},
        {"pedido --c", {"--codepage=", "--check", "--catalog="}},
        {"pedido --",
         {"--help", "--version", "--export=", "--codepage=", "--check", "--repair",
          "--output=", "--title=", "--safe-csv", "--catalog="}},
    };
    for (const auto& [typed, choices] : lists) {
      SCOPED_TRACE(typed);
      s.send("\x15\x0c");
      ASSERT_TRUE(s.wait_until(on_an_empty_line)) << s.screen_text();
      s.send(typed + "\t\t");
      auto listed = [&] { return s.row_text(1) + s.row_text(2); };
      EXPECT_TRUE(s.wait_until([&] {
        for (const std::string& choice : choices)
          if (listed().find(choice) == std::string::npos) return false;
        return true;
      })) << listed();
    }
    s.send(
        "\x15"
        "exit\r");
    EXPECT_EQ(s.wait_exit(), 0);
  }
}

}  // namespace
