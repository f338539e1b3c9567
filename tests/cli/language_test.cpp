// The command line in the user's language. Under a Brazilian locale (built here
// with localedef, so the machine needs none installed) the help, a usage error,
// a table in use, the check of a damaged table and the missing terminal speak
// Portuguese, from the catalog the build puts beside the program; in the C
// locale, even with LANGUAGE asking for Portuguese, and in a locale no catalog
// covers, they stay English. The catalog holds a translation of every message
// the sources mark, and po/pedido.pot lists exactly those messages.
#include <filesystem>
#include <memory>

#include "runtime/table/file.h"
#include "tests/cli/cli_fixture.h"

namespace {

namespace fs = std::filesystem;
using clitest::run_program;
using tabletest::item;
using tabletest::items_file;
using tabletest::write_file;

// A killed run's table: the header counts 1 of 3 records and the end mark is missing.
std::string killed_run_table() {
  return items_file({item(' ', "1", "Caneta", "12.50", "3", "20261222"),
                     item('*', "2", "Removido", "5.00", "1", "20261222"),
                     item(' ', "3", "Papel", "0.75", "100", "20261223")},
                    1, 2020, 1, 2, false);
}

class Language : public clitest::CliTest {
 protected:
  // The locales, built once for the suite.
  static void SetUpTestSuite() {
    locales_ = new testsupport::TempDir();
    for (const char* locale : {"pt_BR", "de_DE"}) {
      int status = 0;
      const std::string out =
          testsupport::run_command(std::string("localedef -i ") + locale + " -f UTF-8 " +
                                       (locales_->path() / locale).string() + ".UTF-8 2>&1",
                                   &status);
      ASSERT_EQ(status, 0) << "localedef cannot build " << locale
                           << ".UTF-8 (Debian package locales): " << out;
    }
  }
  static void TearDownTestSuite() {
    delete locales_;
    locales_ = nullptr;
  }

  // The shell's words before the program for `settings` ("LANG=pt_BR.UTF-8")
  // with the locales built here. glibc keeps the LOCPATH search list for the
  // whole run, which the leak check would report.
  static std::string in_locale(const std::string& settings) {
    return "unset LC_ALL LANG LC_CTYPE LC_MESSAGES; LSAN_OPTIONS=detect_leaks=0 LOCPATH=" +
           locales_->path().string() + " " + settings;
  }

  static testsupport::TempDir* locales_;
};

testsupport::TempDir* Language::locales_ = nullptr;

TEST_F(Language, TheCommandLineSpeaksPortugueseUnderABrazilianLocale) {
  // LANG alone, LC_ALL, LC_MESSAGES, and LANGUAGE over an untranslated locale.
  for (const char* settings :
       {"LANG=pt_BR.UTF-8", "LANG=de_DE.UTF-8 LC_ALL=pt_BR.UTF-8", "LANG=de_DE.UTF-8 LC_MESSAGES=pt_BR.UTF-8",
        "LANG=de_DE.UTF-8 LANGUAGE=pt_BR"}) {
    SCOPED_TRACE(settings);
    const std::string portuguese = in_locale(settings);

    clitest::Run help = run_program({"--help"}, "", portuguese);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, help.out.find('\n')), "Uso: pedido [OPÇÃO]... [DIRETÓRIO]");
    EXPECT_NE(help.out.find("\n  csv     valores separados por vírgula (RFC 4180), UTF-8\n"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("\nDocumentação completa: man pedido\n"), std::string::npos) << help.out;

    clitest::Run usage = run_program({"--bogus"}, "", portuguese);
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "pedido: opção não reconhecida '--bogus'\nTente 'pedido --help'.\n");

    write_file("ITENS.dbf", killed_run_table());
    clitest::Run check = run_program({"--check"}, "", portuguese);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out,
              "cabeçalho: contagem de registros 1, mas o arquivo contém 3 registros inteiros\n"
              "posição 329: falta a marca de fim depois do último registro\n"
              "ITENS.dbf: 3 registros, 2 ativos, 2 problemas\n");
    {
      rt::OpenedFile held = rt::open_posix_file("ITENS.dbf", rt::Access::kReadWrite, rt::Sharing::kExclusive);
      ASSERT_TRUE(held.file);
      clitest::Run in_use = run_program({"--export=csv"}, "", portuguese);
      EXPECT_EQ(in_use.status, 1);
      EXPECT_EQ(in_use.err, "pedido: ITENS.dbf está em uso por outro programa\n");
    }

    clitest::Run editor = run_program({}, "</dev/null", portuguese);
    EXPECT_EQ(editor.status, 2);
    EXPECT_EQ(editor.err, "pedido: a entrada padrão não é um terminal\n");
  }
}

// Numbers a program reads stay as they are: no grouping, no decimal comma.
TEST_F(Language, TheNumbersOfTheOutputsDoNotChangeWithTheLocale) {
  std::vector<std::string> many(1200, item(' ', "1", "Caneta", "1234.50", "3", "20261222"));
  write_file("ITENS.dbf", items_file(many, 1200, 2020, 1, 2, true));
  const std::string portuguese = in_locale("LANG=pt_BR.UTF-8");
  EXPECT_EQ(run_program({"--check"}, "", portuguese).out,
            "ITENS.dbf: 1200 registros, 1200 ativos, 0 problemas\n");
  for (const char* format : {"--export=csv", "--export=json"})
    EXPECT_EQ(run_program({format}, "", portuguese).out, run_program({format}).out) << format;
}

TEST_F(Language, TheCommandLineStaysEnglishWhereNoCatalogSpeaksTheLanguage) {
  write_file("ITENS.dbf", killed_run_table());
  const std::string expected =
      "header: record count 1, but the file holds 3 whole records\n"
      "offset 329: no end mark after the last record\n"
      "ITENS.dbf: 3 records, 2 live, 2 problems\n";
  // glibc leaves LANGUAGE aside in the C locale, whose texts are fixed.
  for (const char* settings : {"LANG=de_DE.UTF-8", "LC_ALL=C LANGUAGE=pt_BR", "LANGUAGE=pt_BR"}) {
    SCOPED_TRACE(settings);
    const std::string environment = in_locale(settings);
    EXPECT_EQ(run_program({"--check"}, "", environment).out, expected);
    EXPECT_EQ(run_program({"--bogus"}, "", environment).err,
              "pedido: unrecognized option '--bogus'\nTry 'pedido --help'.\n");
  }
}

// Every message the sources mark has its Portuguese, neither missing nor fuzzy,
// and po/pedido.pot is the template the sources give today.
TEST_F(Language, TheCatalogTranslatesEveryMarkedMessage) {
  const fs::path po = fs::path(PEDIDO_SOURCE_DIR) / "po";
  int status = 0;
  const std::string sources = (fs::current_path() / "sources.pot").string();
  std::string out = testsupport::run_command(PEDIDO_EXTRACT_MESSAGES " " + sources + " 2>&1", &status);
  ASSERT_EQ(status, 0) << out;

  out = testsupport::run_command(
      "msgfmt --check --statistics -o /dev/null " + (po / "pt_BR.po").string() + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("untranslated"), std::string::npos) << out;
  EXPECT_EQ(out.find("fuzzy"), std::string::npos) << out;

  out = testsupport::run_command("msgmerge --quiet --no-fuzzy-matching " + (po / "pt_BR.po").string() + " " +
                                     sources +
                                     " -o merged.po 2>&1 && msgfmt --check --statistics -o /dev/null "
                                     "merged.po 2>&1",
                                 &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out.find("untranslated"), std::string::npos)
      << "a message in the sources has no Portuguese in po/pt_BR.po (cmake --build BUILD --target "
         "pedido-update-po, then translate): "
      << out;

  for (const std::string& pair :
       {sources + " " + (po / "pedido.pot").string(), (po / "pedido.pot").string() + " " + sources}) {
    out = testsupport::run_command("msgcmp --use-untranslated " + pair + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "po/pedido.pot is not the sources' template (cmake --build BUILD --target "
                            "pedido-pot): "
                         << out;
  }
}

}  // namespace
