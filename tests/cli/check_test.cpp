// --check and --repair on the tables a killed run, a full disk or a foreign
// tool leave behind, and on the damaged files of the driver's own tests (the
// fuzzer's corpus). After a repair the file is read back by the driver (through
// the export, which must not change) and by Debian's dbfread, and the copy in
// ITENS.dbf.bak is byte for byte the file as it was.
#include <filesystem>

#include "runtime/table/dbf_format.h"
#include "runtime/table/file.h"
#include "runtime/table/table.h"
#include "runtime/text/date.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/dbfread.h"

namespace {

using clitest::run_program;
using tabletest::item;
using tabletest::items_file;
using tabletest::read_file;
using tabletest::write_file;

const std::vector<std::string> kRecords = {
    item(' ', "1", "Caneta", "12.50", "3", "20261222"),
    item('*', "2", "Removido", "5.00", "1", "20261222"),
    item(' ', "3", "Papel", "0.75", "100", "20261223"),
};

rt::CivilDate today() { return rt::civil(rt::DATE()); }

std::string iso(const rt::CivilDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

class Check : public clitest::CliTest {};

struct Case {
  std::string name;
  std::string damaged;
  std::string check;   // what --check prints
  std::string repair;  // what --repair prints, with TODAY for the day's date
};

// Each kind of damage the repair may put right, from its check to the file it
// leaves, which is the table a normal close would have written.
TEST_F(Check, RepairPutsRightWhatNeedsNoGuess) {
  const std::string whole = items_file(kRecords, 3, 2020, 1, 2, false);
  const Case cases[] = {
      {"killed run: stale count, no end mark", items_file(kRecords, 1, 2020, 1, 2, false),
       "header: record count 1, but the file holds 3 whole records\n"
       "offset 329: no end mark after the last record\n"
       "ITENS.dbf: 3 records, 2 live, 2 problems\n",
       "offset 329: end mark written\n"
       "header: record count 1 -> 3, date 2020-01-02 -> TODAY\n"
       "ITENS.dbf: 3 records, 2 live, 0 problems\n"},
      {"full disk: a partial record", whole + kRecords[0].substr(0, 20),
       "offset 329: a partial record of 20 bytes where the end mark belongs\n"
       "ITENS.dbf: 3 records, 2 live, 1 problem\n",
       "offset 329: partial record of 20 bytes cut, end mark written\n"
       "ITENS.dbf: 3 records, 2 live, 0 problems\n"},
      // A power cut in an append: the record's later sector reached the disk,
      // its first did not, so the slot begins with the old end mark or zeros.
      // Like the driver, the check counts no record there.
      {"power cut: an added record without its first sector, over the end mark",
       whole + "\x1a" + std::string(29, '\0') + kRecords[0].substr(30) + "\x1a",
       "offset 329: 45 bytes after the end mark\n"
       "ITENS.dbf: 3 records, 2 live, 1 problem\n",
       "offset 329: 45 bytes after the end mark cut\n"
       "ITENS.dbf: 3 records, 2 live, 0 problems\n"},
      {"power cut: an added record without its first sector, in zeros",
       whole + std::string(30, '\0') + kRecords[0].substr(30) + "\x1a",
       "offset 329: a partial record of 46 bytes where the end mark belongs\n"
       "ITENS.dbf: 3 records, 2 live, 1 problem\n",
       "offset 329: partial record of 46 bytes cut, end mark written\n"
       "ITENS.dbf: 3 records, 2 live, 0 problems\n"},
      {"foreign tool: bytes after the end mark", whole + "\x1a\x1a\r\n",
       "offset 329: 3 bytes after the end mark\n"
       "ITENS.dbf: 3 records, 2 live, 1 problem\n",
       "offset 329: 3 bytes after the end mark cut\n"
       "ITENS.dbf: 3 records, 2 live, 0 problems\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("ITENS.dbf.bak");
    write_file("ITENS.dbf", c.damaged);
    clitest::Run check = run_program({"--check"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, c.check);
    const std::string shown_before = run_program({"--export=csv"}).out;

    clitest::Run repair = run_program({"--repair"});
    std::string expected = c.repair;
    if (size_t at = expected.find("TODAY"); at != std::string::npos) expected.replace(at, 5, iso(today()));
    EXPECT_EQ(repair.status, 0) << repair.err;
    EXPECT_EQ(repair.out, expected);
    EXPECT_EQ(read_file("ITENS.dbf.bak"), c.damaged);

    const bool count_rewritten = c.damaged[4] != 3;
    const rt::CivilDate d = count_rewritten ? today() : rt::CivilDate{2020, 1, 2};
    EXPECT_EQ(read_file("ITENS.dbf"), items_file(kRecords, 3, d.year, d.month, d.day));
    EXPECT_EQ(run_program({"--check"}).status, 0);
    EXPECT_EQ(run_program({"--export=csv"}).out, shown_before);
    EXPECT_EQ(
        tabletest::dbfread("ITENS.dbf"),
        "header records=3 date=" + iso(d) +
            " length=194/45\n"
            "field COD N 4 0\nfield DESCRICAO C 20 0\nfield PRECO N 9 2\nfield QTD N 3 0\nfield DATA D 8 0\n"
            "live COD=1 DESCRICAO='Caneta' PRECO=12.5 QTD=3 DATA=2026-12-22\n"
            "live COD=3 DESCRICAO='Papel' PRECO=0.75 QTD=100 DATA=2026-12-23\n"
            "deleted COD=2 DESCRICAO='Removido' PRECO=5.0 QTD=1 DATA=2026-12-22\n");
  }
}

// Every damaged file the driver's tests know: a file the driver refuses is
// refused for the editor's reason and left alone; one it reads keeps every
// record byte for byte, and is afterwards read by the driver and by dbfread.
TEST_F(Check, DriverCorpusIsCheckedAndRepairedWithoutTouchingARecord) {
  for (const auto& entry : std::filesystem::directory_iterator(PEDIDO_SOURCE_DIR "/fuzz/corpus")) {
    if (entry.path().extension() != ".dbf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::filesystem::remove("ITENS.dbf.bak");
    const std::string original = read_file(entry.path().string());
    write_file("ITENS.dbf", original);
    clitest::Run check = run_program({"--check"});
    clitest::Run repair = run_program({"--repair"});
    if (check.status == 2) {
      EXPECT_TRUE(check.err.starts_with("pedido: Error DBFNTX/101")) << check.err;
      EXPECT_EQ(repair.status, 2);
      EXPECT_EQ(repair.err, check.err);
      EXPECT_EQ(read_file("ITENS.dbf"), original);
      EXPECT_FALSE(std::filesystem::exists("ITENS.dbf.bak"));
      continue;
    }
    ASSERT_TRUE(check.status == 0 || check.status == 1) << check.err;
    const bool changed = read_file("ITENS.dbf") != original;
    EXPECT_EQ(std::filesystem::exists("ITENS.dbf.bak"), changed);
    if (changed) {
      EXPECT_EQ(read_file("ITENS.dbf.bak"), original);
    }
    // What remains after a repair is only what lies inside the records.
    clitest::Run after = run_program({"--check"});
    EXPECT_EQ(after.out.find("header:"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find("offset "), std::string::npos) << after.out;
    EXPECT_EQ(repair.status, after.status);
    const std::string repaired = read_file("ITENS.dbf");
    const size_t header_length = static_cast<uint8_t>(original[8]) | static_cast<uint8_t>(original[9]) << 8;
    const size_t record_length = static_cast<uint8_t>(original[10]) | static_cast<uint8_t>(original[11]) << 8;
    const size_t records_end =
        header_length + (original.size() - header_length) / record_length * record_length;
    EXPECT_EQ(repaired.substr(header_length, records_end - header_length),
              original.substr(header_length, records_end - header_length));
    EXPECT_EQ(repaired.substr(records_end), "\x1a");
    if (changed) {
      EXPECT_EQ(testsupport::dbfread("ITENS.dbf").error, "") << "dbfread cannot read the repaired file";
      rt::OpenedFile opened = rt::open_posix_file("ITENS.dbf", rt::Access::kReadOnly, rt::Sharing::kShared);
      ASSERT_TRUE(opened.file);
      EXPECT_TRUE(rt::Table::open(std::move(opened.file), "ITENS.dbf", true, false, false).table);
    }
  }
}

// A foreign table's field names are its bytes too: a finding shows them as
// it shows the field's text, never as a control that acts on the terminal.
TEST_F(Check, FindingsNeverCarryTheTablesControlBytes) {
  std::string table = rt::dbf::empty_table({{"Q\x9b"
                                             "2J",
                                             rt::FieldType::Numeric, 3, 0}},
                                           rt::Date{});
  table.back() = ' ';
  table += "\x1b[H\x1a";
  table[4] = 1;
  write_file("ITENS.dbf", table);
  clitest::Run r = run_program({"--check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "record 1: Q\\x9b2J holds '\\x1b[H', not a number as written\n"
            "ITENS.dbf: 1 record, 1 live, 1 problem\n");
}

TEST_F(Check, RepairRefusesRatherThanOverwriteOrRace) {
  const std::string damaged = items_file(kRecords, 1, 2020, 1, 2, false);
  write_file("ITENS.dbf", damaged);

  // An existing copy may be the only good one left.
  write_file("ITENS.dbf.bak", "older copy");
  clitest::Run r = run_program({"--repair"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pedido: ITENS.dbf.bak exists; move it away to repair ITENS.dbf\n");
  EXPECT_EQ(read_file("ITENS.dbf"), damaged);
  EXPECT_EQ(read_file("ITENS.dbf.bak"), "older copy");
  std::filesystem::remove("ITENS.dbf.bak");

  // While the editor holds the table (its exclusive lock, taken here).
  {
    rt::OpenedFile held = rt::open_posix_file("ITENS.dbf", rt::Access::kReadWrite, rt::Sharing::kExclusive);
    ASSERT_TRUE(held.file);
    const std::pair<std::string, int> commands[] = {{"--check", 1}, {"--repair", 1}};
    for (const auto& [option, status] : commands) {
      clitest::Run held_run = run_program({option});
      EXPECT_EQ(held_run.status, status) << option;
      EXPECT_EQ(held_run.err, "pedido: ITENS.dbf is in use by another program\n");
    }
    EXPECT_FALSE(std::filesystem::exists("ITENS.dbf.bak"));
  }

  // A disk too full for the copy: no write reaches the table, no half copy stays.
  std::vector<std::string> many(40, kRecords[0]);
  const std::string big = items_file(many, 1, 2020, 1, 2, false);
  write_file("ITENS.dbf", big);
  r = run_program({"--repair"}, "", "trap '' XFSZ; ulimit -f 2;");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pedido: ITENS.dbf.bak: File too large\n");
  EXPECT_EQ(read_file("ITENS.dbf"), big);
  EXPECT_FALSE(std::filesystem::exists("ITENS.dbf.bak"));
}

// A closed standard output or error is given /dev/null before anything is
// opened: otherwise the table would be opened on it and the report or the
// refusal written into the order. What would have gone there is lost; the
// exit status is as it would have been.
TEST_F(Check, AClosedOutputNeverBecomesTheTable) {
  const std::string sound = items_file(kRecords, 3, 2020, 1, 2);
  const std::string damaged = items_file(kRecords, 1, 2020, 1, 2, false);
  struct Closed {
    std::string table;
    bool older_copy;
    std::string redirect;
    int status;
  };
  const Closed cases[] = {
      {sound, false, ">&-", 0},           // the report
      {damaged, true, "2>&-", 1},         // "ITENS.dbf.bak exists; ..."
      {sound, false, "<&- >&- 2>&-", 0},  // all three closed
      {sound, false, ">/dev/full", 1},    // a report that cannot be written fails
  };
  for (const Closed& c : cases) {
    SCOPED_TRACE(c.redirect);
    write_file("ITENS.dbf", c.table);
    std::filesystem::remove("ITENS.dbf.bak");
    if (c.older_copy) write_file("ITENS.dbf.bak", "older copy");
    clitest::Run r = run_program({"--repair"}, c.redirect);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(read_file("ITENS.dbf"), c.table);
  }
}

}  // namespace
