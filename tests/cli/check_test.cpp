// --check and --repair on the tables a killed run, a full disk or a foreign
// tool leave behind, and on the damaged files of the driver's own tests (the
// fuzzer's corpus). After a repair the file is read back by the driver (through
// the export, which must not change) and by Debian's dbfread, and the copy in
// ITENS.dbf.bak is byte for byte the file as it was.
#include <unistd.h>

#include <filesystem>
#include <optional>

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
      // A header already dated today keeps its date: the repair lists only what changes.
      {"killed run today: stale count", items_file(kRecords, 1, today().year, today().month, today().day),
       "header: record count 1, but the file holds 3 whole records\n"
       "ITENS.dbf: 3 records, 2 live, 1 problem\n",
       "header: record count 1 -> 3\n"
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

// The records the driver counts in ITENS.dbf, and their bytes; nullopt when it
// refuses the file.
std::optional<std::pair<int64_t, std::string>> driver_records() {
  rt::OpenedFile opened = rt::open_posix_file("ITENS.dbf", rt::Access::kReadOnly, rt::Sharing::kShared);
  if (!opened.file) return std::nullopt;
  rt::Table::Opened t = rt::Table::open(std::move(opened.file), "ITENS.dbf", true, false, false);
  if (!t.table) return std::nullopt;
  const std::string bytes = read_file("ITENS.dbf");
  const size_t header_length = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  const size_t record_length = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  const int64_t n = t.table->lastrec();
  return std::pair{n, bytes.substr(header_length, static_cast<size_t>(n) * record_length)};
}

// The table of a fuzzer input: all of it, or what comes before its operations.
std::string table_of_input(const std::string& input) {
  if (input.size() < 3 || static_cast<uint8_t>(input.back()) != 0xF5) return input;
  const size_t ops = static_cast<uint8_t>(input[input.size() - 3]) |
                     static_cast<size_t>(static_cast<uint8_t>(input[input.size() - 2])) << 8;
  return ops <= input.size() - 3 ? input.substr(0, input.size() - 3 - ops) : input;
}

// Every table the driver's tests know: a file the driver refuses is refused
// for the editor's reason and left alone; of one it reads, the repair keeps
// the records the driver counts, byte for byte, and a second repair changes
// nothing; the repaired file is read by the driver and by dbfread.
TEST_F(Check, DriverCorpusIsRepairedWithoutChangingTheRecordsTheDriverCounts) {
  for (const auto& entry : std::filesystem::directory_iterator(PEDIDO_SOURCE_DIR "/fuzz/corpus")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::filesystem::remove("ITENS.dbf.bak");
    const std::string original = table_of_input(read_file(entry.path().string()));
    write_file("ITENS.dbf", original);
    const auto seen_before = driver_records();
    clitest::Run check = run_program({"--check"});
    clitest::Run repair = run_program({"--repair"});
    if (check.status == 2) {
      EXPECT_FALSE(seen_before);
      EXPECT_TRUE(check.err.starts_with("pedido: Error DBFNTX/101")) << check.err;
      EXPECT_EQ(repair.status, 2);
      EXPECT_EQ(repair.err, check.err);
      EXPECT_EQ(read_file("ITENS.dbf"), original);
      EXPECT_FALSE(std::filesystem::exists("ITENS.dbf.bak"));
      continue;
    }
    ASSERT_TRUE(check.status == 0 || check.status == 1) << check.err;
    ASSERT_TRUE(seen_before);
    EXPECT_EQ(driver_records(), seen_before) << repair.out;
    const bool changed = read_file("ITENS.dbf") != original;
    EXPECT_EQ(std::filesystem::exists("ITENS.dbf.bak"), changed);
    if (changed) {
      EXPECT_EQ(read_file("ITENS.dbf.bak"), original);
    }
    // What remains after a repair is only what it never mends, which a second
    // repair leaves as the first left it.
    clitest::Run after = run_program({"--check"});
    EXPECT_EQ(after.out.find("header:"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find("end mark"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.find("partial record"), std::string::npos) << after.out;
    EXPECT_EQ(repair.status, after.status);
    const std::string repaired = read_file("ITENS.dbf");
    std::filesystem::remove("ITENS.dbf.bak");
    clitest::Run again = run_program({"--repair"});
    EXPECT_EQ(again.status, repair.status);
    EXPECT_EQ(again.out, after.out);
    EXPECT_EQ(read_file("ITENS.dbf"), repaired);
    EXPECT_FALSE(std::filesystem::exists("ITENS.dbf.bak"));
    // (The fuzzer's own inputs hold garbage inside their records, which dbfread refuses.)
    if (changed && entry.path().extension() == ".dbf") {
      EXPECT_EQ(testsupport::dbfread("ITENS.dbf").error, "") << "dbfread cannot read the repaired file";
    }
  }
}

// The driver counts no record in a last one that begins with the end mark or a
// zero byte; when the one before it begins so too, cutting the last would make
// that one no record either, and the editor's next item would overwrite it.
TEST_F(Check, RepairKeepsTheRecordThatLetsTheLastOneCount) {
  const std::vector<std::string> records = {kRecords[0], std::string(1, '\0') + kRecords[2].substr(1),
                                            "\x1a" + kRecords[1].substr(1)};
  write_file("ITENS.dbf", items_file(records, 3, 2020, 1, 2));
  const std::string listed =
      "COD,DESCRICAO,PRECO,QTD,TOTAL,DATA\r\n"
      "1,Caneta,12.50,3,37.50,2026-12-22\r\n"
      "3,Papel,0.75,100,75.00,2026-12-23\r\n";
  EXPECT_EQ(run_program({"--export=csv"}).out, listed);
  clitest::Run repair = run_program({"--repair"});
  EXPECT_EQ(repair.status, 1);
  EXPECT_EQ(repair.out,
            "header: record count 3 -> 2, date 2020-01-02 -> " + iso(today()) +
                "\n"
                "record 2: removal flag '\\x00' is neither blank nor '*'\n"
                "offset 284: 45 bytes the driver counts as no record, kept so that record 2 still counts\n"
                "ITENS.dbf: 2 records, 2 live, 2 problems\n");
  EXPECT_EQ(run_program({"--export=csv"}).out, listed);
  const std::string repaired = read_file("ITENS.dbf");
  EXPECT_EQ(repaired, items_file(records, 2, today().year, today().month, today().day));
  std::filesystem::remove("ITENS.dbf.bak");
  clitest::Run again = run_program({"--repair"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, repair.out.substr(repair.out.find('\n') + 1));
  EXPECT_EQ(read_file("ITENS.dbf"), repaired);
}

// A table the exports cannot write the order of is a problem for the check,
// in the words the export stops with.
TEST_F(Check, WhatTheExportsRefuseIsAProblem) {
  using rt::FieldType;
  const rt::FieldInfo cod{"COD", FieldType::Numeric, 4, 0},
      descricao{"DESCRICAO", FieldType::Character, 20, 0}, preco{"PRECO", FieldType::Numeric, 9, 2},
      qtd{"QTD", FieldType::Numeric, 3, 0}, data{"DATA", FieldType::Date, 8, 0};
  struct Refused {
    std::string name;
    std::vector<rt::FieldInfo> fields;
    std::string record;  // after the removal flag
    std::string problem;
  };
  const std::string fine = "   1Caneta                  12.50  320261222";
  const Refused cases[] = {
      {"no COD",
       {{"CODIGO", FieldType::Numeric, 4, 0}, descricao, preco, qtd, data},
       fine,
       "ITENS.dbf: no numeric field COD"},
      {"COD twice",
       {cod, descricao, preco, qtd, data, cod},
       fine + "   1",
       "ITENS.dbf: two fields named COD"},
      {"no DESCRICAO",
       {cod, preco, qtd, data},
       "   1    12.50  320261222",
       "ITENS.dbf: no character field DESCRICAO"},
      {"COD of type C",
       {{"COD", FieldType::Character, 4, 0}, descricao, preco, qtd, data},
       fine,
       "ITENS.dbf: no numeric field COD"},
      {"a price wider than an export carries",
       {cod, descricao, {"PRECO", FieldType::Numeric, 60, 50}, qtd, data},
       "   1Caneta              " + std::string(7, ' ') + "12." + std::string(50, '5') + "  320261222",
       "ITENS.dbf: PRECO is N(60,50), wider than the 36 digits an export can carry"},
      {"a description longer than a worksheet cell",
       {cod, {"DESCRICAO", FieldType::Character, 40000, 0}, preco, qtd, data},
       "   1" + std::string(40000, 'x') + "    12.50  320261222",
       "record 1: DESCRICAO is longer than the 32767 bytes a worksheet cell holds"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    std::string table = rt::dbf::empty_table(c.fields, rt::Date{});
    table.pop_back();
    table += " " + c.record + "\x1a";
    table[4] = 1;
    write_file("ITENS.dbf", table);
    clitest::Run check = run_program({"--check"}, "", "LC_ALL=C");
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, c.problem + "\nITENS.dbf: 1 record, 1 live, 1 problem\n");
    clitest::Run xlsx = run_program({"--export=xlsx", "--output=o.xlsx"}, "", "LC_ALL=C");
    EXPECT_EQ(xlsx.status, 1);
    const std::string where = c.problem.starts_with("record") ? "ITENS.dbf: " : "";
    EXPECT_EQ(xlsx.err, "pedido: " + where + c.problem + "\n");
    EXPECT_EQ(run_program({"--repair"}).status, 1);
    EXPECT_EQ(read_file("ITENS.dbf"), table);
  }
}

// The memory a program may take held to `mb` megabytes: a plain build under
// ulimit -v, a sanitized one (whose shadow memory takes address space without
// end) through the sanitizer's limit on resident memory.
std::string memory_limit(int mb) {
#if defined(__SANITIZE_ADDRESS__)
  return "ASAN_OPTIONS=hard_rss_limit_mb=" + std::to_string(mb) + ":detect_leaks=0";
#else
  return "ulimit -v " + std::to_string(mb * 1024) + ";";
#endif
}

// A table's header, `blank` records of blanks (items of no value an export
// takes), and then nothing but zero bytes, to `size` (a sparse file).
void write_zeros_table(uint64_t size, int64_t blank = 0) {
  std::string header = rt::dbf::empty_table({{"COD", rt::FieldType::Numeric, 4, 0},
                                             {"DESCRICAO", rt::FieldType::Character, 20, 0},
                                             {"PRECO", rt::FieldType::Numeric, 9, 2},
                                             {"QTD", rt::FieldType::Numeric, 3, 0},
                                             {"DATA", rt::FieldType::Date, 8, 0}},
                                            rt::Date{});
  header.pop_back();
  const size_t record_length = static_cast<uint8_t>(header[10]) | static_cast<uint8_t>(header[11]) << 8;
  header.append(static_cast<size_t>(blank) * record_length, ' ');
  write_file("ITENS.dbf", header);
  std::filesystem::resize_file("ITENS.dbf", size);
}

// A big damaged file is checked in little memory: each finding printed as it
// is found, and of one kind after the first hundred only a count.
TEST_F(Check, ABigDamagedFileIsCheckedInLittleMemory) {
  write_zeros_table(8 << 20);  // 186,408 records of zeros, five findings each
  clitest::Run r = run_program({"--check"}, "", memory_limit(150));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(lines.size(), 1u + 500u + 5u + 2u + 1u) << r.out.substr(0, 2000);
  EXPECT_EQ(lines[0], "header: record count 0, but the file holds 186408 whole records");
  EXPECT_EQ(lines[1], "record 1: removal flag '\\x00' is neither blank nor '*'");
  EXPECT_EQ(lines[500], "record 100: DATA holds '\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00', not a date");
  EXPECT_EQ(lines[501], "and 186308 more records whose removal flag is neither blank nor '*'");
  EXPECT_EQ(lines[504], "and 186308 more records whose QTD is not a number as written");
  EXPECT_EQ(lines[507], "offset 8388599: a partial record of 9 bytes where the end mark belongs");
  EXPECT_EQ(lines[508], "ITENS.dbf: 186408 records, 186408 live, 932043 problems");
}

// The pdf and the workbook refuse an order longer than they lay out before
// reading all of it, and a failed export leaves no file behind. The items
// they would lay out come first; the damaged records after them are never read.
TEST_F(Check, ExportsOfAHugeTableFailWithAMessage) {
  write_zeros_table((uint64_t{4} << 30) + 4096, 1048575);
  const std::pair<std::string, std::string> cases[] = {
      {"pdf", "pedido: the order needs more than 1000 pages; a sheet holds at most 1000\n"},
      {"xlsx", "pedido: the order has more than 1048574 items; a worksheet holds at most 1048574\n"},
  };
  for (const auto& [format, err] : cases) {
    SCOPED_TRACE(format);
    clitest::Run r = run_program({"--export=" + format, "--output=o." + format}, "", memory_limit(1000));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, err);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("."))
      if (entry.path().filename() != "ITENS.dbf") left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

// A table that is not there is named with the directory it was looked for
// in; one the user may read but not write is no damage for the repair.
TEST_F(Check, TablesTheSystemRefusesAreNamedWithItsReason) {
  std::filesystem::create_directory("empty");
  clitest::Run r = run_program({"--export=csv", "empty"}, "", "LC_ALL=C");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pedido: empty/ITENS.dbf: No such file or directory\n");

  const std::string damaged = items_file(kRecords, 1, 2020, 1, 2, false);
  write_file("ITENS.dbf", damaged);
  std::filesystem::permissions("ITENS.dbf", std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
  // As root, without the right to pass over a file's permissions.
  const std::string as_user = geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search" : "";
  r = run_program({"--repair"}, "", "LC_ALL=C " + as_user);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "pedido: ITENS.dbf: Permission denied\n");
  EXPECT_EQ(read_file("ITENS.dbf"), damaged);
  EXPECT_FALSE(std::filesystem::exists("ITENS.dbf.bak"));
  EXPECT_EQ(run_program({"--check"}, "", as_user).status, 1);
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
            "ITENS.dbf: no numeric field COD\n"
            "record 1: Q\\x9b2J holds '\\x1b[H', not a number as written\n"
            "ITENS.dbf: 1 record, 1 live, 2 problems\n");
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
