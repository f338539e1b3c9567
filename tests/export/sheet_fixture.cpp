// What the sheet tests share (sheet_fixture.h): tables of items written, the
// program run on them, and the readers' text cut into lines and words.
#include "tests/export/sheet_fixture.h"

#include <cstdio>
#include <sstream>

#include "app/export/brazilian_text.h"
#include "runtime/table/file.h"
#include "runtime/table/table.h"
#include "runtime/text/date.h"
#include "tests/table/table_fixture.h"

namespace sheettest {

// Writes ITENS.dbf into the current directory, runs the program or a reader through the shell, and
// cuts what comes back into comparable text. Ready-made records go through write_table, while
// write_wide_table builds its own table field by field. A reader's output goes from run to
// squeezed_lines, which squeezes each line with words.
void write_table(const std::vector<std::string>& records) {
  tabletest::write_file("ITENS.dbf", tabletest::start_file(records));
}

std::vector<std::string> numbered_records(int count) {
  std::vector<std::string> records;
  for (int i = 1; i <= count; ++i) {
    char description[32], price[16], date[16];
    std::snprintf(description, sizeof description, "Produto %010d", i);
    // Item 1 costs 999.37, item 100 costs 98712.00. The PDF test of a long order repeats these
    // formulas, so change both together.
    std::snprintf(price, sizeof price, "%d.%02d", 12 + i * 987, i * 37 % 100);
    rt::CivilDate day = rt::civil(rt::add_days(rt::make_date(2026, 12, 22), 1 - i));
    std::snprintf(date, sizeof date, "%04d%02d%02d", day.year, day.month, day.day);
    records.push_back(
        tabletest::item(' ', std::to_string(i), description, price, std::to_string(i % 7 + 1), date));
  }
  return records;
}

void write_wide_table(int width, const std::string& description) {
  const std::vector<rt::FieldInfo> fields = {
      {"COD", rt::FieldType::Numeric, 4, 0},   {"DESCRICAO", rt::FieldType::Character, width, 0},
      {"PRECO", rt::FieldType::Numeric, 9, 2}, {"QTD", rt::FieldType::Numeric, 3, 0},
      {"DATA", rt::FieldType::Date, 8, 0},
  };
  rt::OpenedFile created = rt::create_posix_file("ITENS.dbf");
  ASSERT_TRUE(created.file);
  ASSERT_FALSE(rt::Table::create(*created.file, fields, "ITENS.dbf"));
  // Lets go of the creating handle before the same file is opened for exclusive use.
  created.file.reset();
  rt::OpenedFile opened = rt::open_posix_file("ITENS.dbf", rt::Access::kReadWrite, rt::Sharing::kExclusive);
  ASSERT_TRUE(opened.file);
  rt::Table::Opened t = rt::Table::open(std::move(opened.file), "ITENS.dbf", false, true, true);
  ASSERT_TRUE(t.table);
  rt::Table& table = *t.table;
  // A failed ASSERT leaves only this function; the calling test runs on.
  ASSERT_FALSE(table.append());
  ASSERT_FALSE(table.put(table.field_pos("COD"), rt::Value(7)));
  ASSERT_FALSE(table.put(table.field_pos("DESCRICAO"), rt::Value(description)));
  ASSERT_FALSE(table.put(table.field_pos("PRECO"), rt::Value(1.0)));
  ASSERT_FALSE(table.put(table.field_pos("QTD"), rt::Value(1)));
  ASSERT_FALSE(table.close());
}

clitest::Run run_behind(const std::string& prefix, const std::vector<std::string>& args) {
  std::string command = prefix + " " PEDIDO_PROGRAM;
  // The quotes keep an argument with blanks whole, so it must hold no single quote itself.
  for (const std::string& a : args) command += " '" + a + "'";
  clitest::Run r;
  // The order matters: standard error takes the captured stream first, then standard output is
  // dropped.
  r.err = testsupport::run_command(command + " 2>&1 >/dev/null", &r.status);
  return r;
}

std::string run(const std::string& command) {
  int status = 0;
  std::string out = testsupport::run_command(command, &status);
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(status, 0) << command;
  return out;
}

std::string today() { return pedido::exports::brazilian_date(rt::DATE()); }

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

std::vector<std::string> squeezed_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::string squeezed;
    for (const std::string& word : words(line)) squeezed += (squeezed.empty() ? "" : " ") + word;
    // The form feed pdftotext puts after a page counts as a blank, so it leaves no line.
    if (!squeezed.empty()) out.push_back(squeezed);
  }
  return out;
}

}  // namespace sheettest
