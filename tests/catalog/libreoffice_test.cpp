// The CSV files LibreOffice Calc writes with its default options, in a pt-BR
// and in an en-US locale (Windows-1252; decimal commas quoted in pt-BR), made
// here from a sheet with the three headings and read as a catalogue.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/catalog/catalog_files.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/table/table_fixture.h"

namespace {

// A flat OpenDocument sheet: headings as a Brazilian user types them, a code,
// a description with accents, a quote and a comma, and prices as numbers.
constexpr const char* kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Produtos">
<table:table-row><table:table-cell office:value-type="string"><text:p>Código</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Descrição</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Preço</text:p></table:table-cell></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="12"/>
<table:table-cell office:value-type="string"><text:p>Pão francês</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="18.9"/></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="7"/>
<table:table-cell office:value-type="string"><text:p>Caneta "azul", fina</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="1234.5"/></table:table-row>
<table:table-row><table:table-cell office:value-type="float" office:value="9999"/>
<table:table-cell office:value-type="string"><text:p>Maçã</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="0"/></table:table-row>
</table:table></office:spreadsheet></office:body></office:document>
)";

class LibreOfficeCsv : public testsupport::RuntimeTest {
 protected:
  testsupport::TempDir dir_;
};

TEST_F(LibreOfficeCsv, BothLocalesLoad) {
  if (testsupport::run_command("command -v soffice").empty()) GTEST_SKIP() << "soffice is not installed";
  tabletest::write_file("produtos.fods", kSheet);
  for (std::string locale : {"pt_BR", "en_US"}) {
    SCOPED_TRACE(locale);
    const std::filesystem::path out = dir_ / locale;
    // A profile of its own: no setting of the machine's user, and no clash with
    // another LibreOffice running meanwhile.
    int status = -1;
    testsupport::run_command(
        "LC_ALL=" + locale + ".UTF-8 LANG=" + locale + ".UTF-8 soffice -env:UserInstallation=file://" +
            (dir_ / ("profile_" + locale)).string() + " --headless --convert-to csv --outdir " +
            out.string() + " produtos.fods >/dev/null 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    const std::string csv = tabletest::read_file((out / "produtos.csv").string());
    // What makes the two differ, so the test shows both forms are read.
    EXPECT_NE(csv.find(locale == "pt_BR" ? "\"18,9\"" : "18.9"), std::string::npos) << csv;
    pedido::catalog::Reading r =
        pedido::catalog::read_catalog((out / "produtos.csv").string(), rt::CodePage::k850, false);
    ASSERT_TRUE(r.catalog) << pedido::catalog::problem_line("produtos.csv", r.problems.at(0));
    std::string listed;
    for (const auto& p : r.catalog->products())
      listed += std::to_string(p.code) + "|" +
                rt::code_page_to_utf8(rt::CodePage::k850, r.catalog->description(p)) + "|" +
                std::to_string(p.cents) + "\n";
    EXPECT_EQ(listed, "7|Caneta \"azul\", fina|123450\n12|Pão francês|1890\n9999|Maçã|0\n");
  }
}

}  // namespace
