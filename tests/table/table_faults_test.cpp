// The table when things go wrong: files that cannot be opened or are in use,
// damaged headers and descriptors, failing reads and writes (full disk, short
// writes), and the scans that must read in blocks rather than per record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "runtime/core/variables.h"
#include "runtime/table/file.h"
#include "runtime/table/memory_file.h"
#include "runtime/table/sum_block.h"
#include "runtime/table/workarea.h"
#include "tests/table/table_fixture.h"

namespace tabletest {
namespace {

const std::string kR1 = item(' ', "1", "Produto 0000000001", "12.50", "2", "20240301");
const std::string kR2 = item(' ', "2", "Produto 0000000002", "7.25", "1", "20240302");

using FaultTest = TableFixture;

TEST_F(FaultTest, MissingFileRaisesOpenErrorFromDbusearea) {
  rt::set_current_line(0);
  EXPECT_FALSE(open_items());
  ASSERT_EQ(errors.size(), 1u);
  const rt::Error& e = errors[0];
  EXPECT_EQ(rt::error_message(e), "Error DBFNTX/1001  Open error: ITENS.dbf");
  EXPECT_EQ(rt::os_error_text(e), "(DOS Error 2)");
  EXPECT_TRUE(e.can_retry);
  EXPECT_TRUE(e.can_default);
  ASSERT_FALSE(stacks[0].empty());
  EXPECT_EQ(stacks[0][0].name, "DBUSEAREA");
  EXPECT_EQ(stacks[0][0].line, 0);
  // Given up: no table, and everything answers as for no table.
  EXPECT_FALSE(rt::USED());
  EXPECT_EQ(rt::RECNO(), 0);
  EXPECT_EQ(rt::LASTREC(), 0);
}

TEST_F(FaultTest, RetryOpensOnceTheFileIsThere) {
  int asked = 0;
  rt::set_error_handler([&](const rt::Error& e) {
    errors.push_back(e);
    if (++asked == 2) write_file("ITENS.dbf", start_file({kR1}));
    return rt::Recovery::Retry;
  });
  EXPECT_TRUE(open_items());
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(rt::LASTREC(), 1);
  EXPECT_EQ(rt::RECNO(), 1);
}

TEST_F(FaultTest, WhatIsNotARegularFileIsRefusedWithAccessDenied) {
  std::filesystem::create_directory("ITENS.dbf");
  EXPECT_FALSE(open_items());
  std::filesystem::remove("ITENS.dbf");
  ASSERT_EQ(mkfifo("ITENS.dbf", 0600), 0);
  EXPECT_FALSE(open_items());  // must not hang waiting for a writer
  std::filesystem::remove("ITENS.dbf");
  std::filesystem::create_symlink("/dev/null", "ITENS.dbf");
  EXPECT_FALSE(open_items());
  ASSERT_EQ(errors.size(), 3u);
  for (const rt::Error& e : errors) {
    EXPECT_EQ(e.number(), 1001);
    EXPECT_EQ(e.os_code, 5);
  }
  // A link to a regular table is that table.
  std::filesystem::remove("ITENS.dbf");
  write_file("real.dbf", start_file({kR1}));
  std::filesystem::create_symlink("real.dbf", "ITENS.dbf");
  EXPECT_TRUE(open_items());
  EXPECT_EQ(rt::LASTREC(), 1);
}

TEST_F(FaultTest, SecondOpenOfTheSameFileIsInUse) {
  write_file("ITENS.dbf", start_file({kR1}));
  ASSERT_TRUE(open_items());
  EXPECT_FALSE(open_items());  // a second open file description, as a second copy of the program has
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number(), 1001);
  EXPECT_EQ(errors[0].os_code, 32);
  rt::DBCLOSEALL();
  EXPECT_TRUE(open_items());  // the lock went with the close
}

TEST_F(FaultTest, ClassicRecordLockHeldByAnotherProcessIsInUse) {
  write_file("ITENS.dbf", start_file({kR1}));
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open("ITENS.dbf", O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    char ok = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    (void)!read(release[0], &ok, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_FALSE(open_items());
  char go = 'x';
  (void)!write(release[1], &go, 1);
  waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].os_code, 32);
  EXPECT_TRUE(open_items());
}

TEST_F(FaultTest, SharedUsersExcludeAnExclusiveOneAndCannotZap) {
  write_file("ITENS.dbf", start_file({kR1}));
  ASSERT_TRUE(rt::DBUSEAREA(true, "", "ITENS", "", true, false));
  ASSERT_TRUE(rt::DBUSEAREA(true, "", "ITENS", "", true, false));
  rt::DBZAP();
  EXPECT_EQ(rt::LASTREC(), 1);
  EXPECT_FALSE(open_items());  // leaves the new, empty area current
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(rt::error_message(errors[0]), "Error DBFNTX/1023  Exclusive required: ITENS.dbf");
  EXPECT_EQ(errors[1].os_code, 32);
  EXPECT_FALSE(rt::USED());
}

TEST_F(FaultTest, ReadOnlyTableRefusesChanges) {
  write_file("ITENS.dbf", start_file({kR1}));
  ASSERT_TRUE(rt::DBUSEAREA(true, "", "ITENS", "", false, true));
  rt::FIELD_ASSIGN("QTD", 3);
  rt::DBDELETE();
  rt::DBAPPEND();
  ASSERT_EQ(errors.size(), 3u);
  for (const rt::Error& e : errors)
    EXPECT_EQ(rt::error_message(e), "Error DBFNTX/1025  Write not allowed: ITENS.dbf");
  rt::DBCLOSEALL();
  EXPECT_EQ(read_file("ITENS.dbf"), start_file({kR1}));
}

std::string with_byte(std::string bytes, size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

std::string with_u16(std::string bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}

// Descriptor i (from 0) starts at 32 + 32 * i; width at +16, decimals at +17.
constexpr size_t field_at(size_t i, size_t offset) { return 32 + 32 * i + offset; }

struct BadFile {
  const char* name;
  std::string bytes;
  rt::Subcode subcode;  // kRead or kCorruption
  bool can_retry;
};

std::vector<BadFile> bad_files() {
  const std::string good = start_file({kR1});
  return {
      {"Empty", "", rt::Subcode::kRead, true},
      {"ShorterThanTheHeader", good.substr(0, 31), rt::Subcode::kRead, true},
      {"VersionByte30", with_byte(good, 0, '\x30'), rt::Subcode::kCorruption, true},
      {"VersionByte83WithMemo", with_byte(good, 0, '\x83'), rt::Subcode::kCorruption, true},
      {"VersionByte04", with_byte(good, 0, '\x04'), rt::Subcode::kCorruption, true},
      {"HeaderLengthPastTheEndOfFile", with_u16(start_file({}), 8, 300), rt::Subcode::kCorruption, true},
      {"DescriptorsCutShort", good.substr(0, 150), rt::Subcode::kCorruption, true},
      {"UnknownFieldType", with_byte(good, field_at(1, 11), 'M'), rt::Subcode::kCorruption, false},
      {"ZeroWidthNumber", with_byte(good, field_at(0, 16), 0), rt::Subcode::kCorruption, false},
      {"DateNotEightWide", with_byte(good, field_at(4, 16), 7), rt::Subcode::kCorruption, false},
      {"NoRoomForThePoint", with_byte(good, field_at(2, 17), 8), rt::Subcode::kCorruption, false},
      {"EmptyFieldName", with_byte(good, field_at(3, 0), '\0'), rt::Subcode::kCorruption, false},
      {"RecordLengthNotTheWidths", with_u16(good, 10, 46), rt::Subcode::kCorruption, false},
      {"HeaderLengthShorterThanTheDescriptors", with_u16(good, 8, 100), rt::Subcode::kCorruption, false},
      {"HeaderWithoutDescriptors", with_u16(good, 8, 32), rt::Subcode::kCorruption, false},
      {"HeaderLengthUnderThirtyTwo", with_u16(good, 8, 10), rt::Subcode::kCorruption, false},
      {"TerminatorBeforeTheFirstField", with_byte(good, 32, '\x0D'), rt::Subcode::kCorruption, false},
  };
}

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadFileTest : public TableFixture, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFileTest, RaisesAndLeavesNoTableOpen) {
  const BadFile& b = GetParam();
  write_file("ITENS.dbf", b.bytes);
  EXPECT_FALSE(open_items());
  ASSERT_EQ(errors.size(), 1u);
  const rt::Error& e = errors[0];
  EXPECT_TRUE(e.is(b.subcode));
  const bool read = b.subcode == rt::Subcode::kRead;
  EXPECT_EQ(e.subsystem(), "DBFNTX");
  EXPECT_EQ(e.number(), read ? 1010 : 1012);
  EXPECT_EQ(e.description(), read ? "Read error" : "Corruption detected");
  EXPECT_EQ(e.filename, "ITENS.dbf");
  EXPECT_EQ(e.os_code, 0);
  EXPECT_EQ(e.can_retry, b.can_retry);
  EXPECT_TRUE(e.can_default);
  EXPECT_FALSE(rt::USED());
  EXPECT_EQ(read_file("ITENS.dbf"), b.bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, BadFileTest, ::testing::ValuesIn(bad_files()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FaultTest, DescriptorsUnreadableWithAnOsErrorAreAReadError) {
  auto file = use_memory_file(start_file({kR1}));
  file->read_fault_at = 100;
  EXPECT_FALSE(open_items());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number(), 1010);
  EXPECT_EQ(errors[0].os_code, rt::os_code_from_errno(EIO));
  EXPECT_NE(errors[0].os_code, 0);
}

// A run that died while writing a record leaves part of it after the last whole one.
TEST_F(FaultTest, PartialRecordAtTheEndIsIgnoredThenOverwrittenAndCut) {
  std::string start = items_file({kR1, kR2}, 2, kOldYear, kOldMonth, kOldDay, false) + kR1.substr(0, 20);
  write_file("ITENS.dbf", start);
  ASSERT_TRUE(open_items());
  EXPECT_EQ(rt::LASTREC(), 2);
  rt::DBCLOSEALL();
  EXPECT_EQ(read_file("ITENS.dbf"), start);  // nothing added: nothing touched
  ASSERT_TRUE(open_items());
  rt::DBAPPEND();
  rt::FIELD_ASSIGN("COD", 3);
  rt::DBCLOSEALL();
  EXPECT_EQ(read_file("ITENS.dbf"),
            items_file({kR1, kR2, item(' ', "3", "", "", "", "")}, 3, kYear, kMonth, kDay));
  EXPECT_TRUE(errors.empty());
}

// Nothing was stored, so the file is as it was: the bytes the record went over
// (the end mark, or nothing after an earlier append took it) are put back.
TEST_F(FaultTest, FullDiskWhenTheAddedRecordIsWrittenLeavesTheFileAsItWas) {
  for (bool end_mark : {true, false}) {
    for (uint64_t room : {uint64_t{0}, uint64_t{20}}) {
      SCOPED_TRACE(testing::Message() << "end mark " << end_mark << ", room for " << room);
      errors.clear();
      const std::string before = items_file({kR1}, 1, kOldYear, kOldMonth, kOldDay, end_mark);
      auto file = use_memory_file(before);
      ASSERT_TRUE(open_items());
      rt::DBAPPEND();
      rt::FIELD_ASSIGN("COD", 9);
      EXPECT_EQ(rt::LASTREC(), 2);
      file->space = room;  // a full disk: what the record goes over is written, then no more
      rt::DBGOTOP();       // leaves the added record: its one write does not fit
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(rt::error_message(errors[0]), "Error DBFNTX/1011  Write error: ITENS.dbf");
      EXPECT_EQ(errors[0].os_code, rt::os_code_from_errno(ENOSPC));
      EXPECT_FALSE(errors[0].can_retry);
      EXPECT_FALSE(errors[0].can_default);
      EXPECT_EQ(rt::RECNO(), 2);  // still pending where it was
      EXPECT_EQ(file->bytes, before);
      // Quit closes quietly: the record that could not be stored is left out.
      rt::close_all_quietly();
      EXPECT_EQ(file->bytes, before);
    }
  }
}

TEST_F(FaultTest, FailedWriteOfAChangeKeepsItPendingWhereItWas) {
  auto file = use_memory_file(start_file({kR1, kR2}));
  ASSERT_TRUE(open_items());
  rt::FIELD_ASSIGN("QTD", 7);
  file->write_budget = 10;
  rt::DBSKIP();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number(), 1011);
  EXPECT_EQ(rt::RECNO(), 1);
  EXPECT_EQ(rt::FIELD("QTD").num(), 7);
  file->write_budget = UINT64_MAX;
  rt::DBSKIP();
  EXPECT_EQ(rt::RECNO(), 2);
  EXPECT_EQ(file->bytes, start_file({item(' ', "1", "Produto 0000000001", "12.50", "7", "20240301"), kR2}));
}

TEST_F(FaultTest, FailedHeaderRewriteAtCloseIsReportedAndTheTableStillCloses) {
  auto file = use_memory_file(start_file({kR1}));
  ASSERT_TRUE(open_items());
  rt::DBAPPEND();
  rt::DBGOTOP();  // the record and the header's count are written
  file->write_budget = 0;
  rt::DBCLOSEALL();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number(), 1011);
  ASSERT_FALSE(stacks[0].empty());
  EXPECT_EQ(stacks[0][0].name, "DBCLOSEALL");
  EXPECT_FALSE(rt::USED());
  // The records are whole; the next open counts them from the length.
  EXPECT_EQ(file->bytes, items_file({kR1, blank_item()}, 2, kOldYear, kOldMonth, kOldDay, false));
}

TEST_F(FaultTest, ZapThatCannotCutTheFileKeepsTheRecords) {
  auto file = use_memory_file(start_file({kR1, kR2}));
  ASSERT_TRUE(open_items());
  file->truncate_error = EIO;
  rt::DBZAP();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number(), 1011);
  EXPECT_EQ(rt::LASTREC(), 2);
  // The header's count went first: it never counts records that are gone.
  EXPECT_EQ(file->bytes, items_file({kR1, kR2}, 0, kYear, kMonth, kDay));
}

// The copy of the whole file written before the table is emptied: under its
// name only once whole and synced, and before the table's first write.
TEST_F(FaultTest, TableCopyIsWholeAndInPlaceBeforeTheTableIsWritten) {
  auto file = use_memory_file(start_file({kR1, kR2}));
  auto copy = std::make_shared<rt::MemoryStagedFile::State>();
  copy->placed = "an older copy";
  int table_writes_at_place = -1;
  copy->on_place = [&] { table_writes_at_place = file->writes; };
  std::string asked;
  rt::set_staged_file_opener([&](const std::string& path) {
    asked = path;
    return rt::OpenedStagedFile{std::make_unique<rt::MemoryStagedFile>(copy), 0};
  });
  ASSERT_TRUE(open_items());
  rt::FIELD_ASSIGN("QTD", 7);  // pending: the copy holds the change
  EXPECT_TRUE(rt::copy_table_file("ITENS.dbf~"));
  EXPECT_EQ(asked, "ITENS.dbf~");
  EXPECT_EQ(copy->placed, start_file({item(' ', "1", "Produto 0000000001", "12.50", "7", "20240301"), kR2}));
  EXPECT_FALSE(copy->staged_exists);
  EXPECT_EQ(copy->staged.syncs, 1);
  EXPECT_EQ(copy->staged.io_at_sync, copy->staged.writes);
  EXPECT_EQ(table_writes_at_place, 1);  // the pending record, then nothing until the copy is in place
  rt::DBZAP();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(file->bytes, items_file({}, 0, kYear, kMonth, kDay));
}

// A copy that cannot be made leaves nothing of itself and changes nothing:
// the older copy stays, no error is raised, and the table is emptied as before.
TEST_F(FaultTest, TableCopyThatFailsLeavesNothingAndTheTableIsEmptiedAsBefore) {
  const std::vector<std::pair<const char*, std::function<void(rt::MemoryStagedFile::State&, int&)>>> faults =
      {
          {"read-only directory", [](auto&, int& create_error) { create_error = EROFS; }},
          {"full disk half way", [](auto& c, int&) { c.staged.write_budget = 100; }},
          {"file-size limit",
           [](auto& c, int&) {
             c.staged.write_budget = 0;
             c.staged.write_error = EFBIG;
           }},
          {"sync fails", [](auto& c, int&) { c.staged.sync_error = EIO; }},
          {"rename fails", [](auto& c, int&) { c.place_error = EACCES; }},
      };
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    errors.clear();
    auto file = use_memory_file(start_file({kR1, kR2}));
    auto copy = std::make_shared<rt::MemoryStagedFile::State>();
    copy->placed = "an older copy";
    int create_error = 0;
    fault(*copy, create_error);
    rt::set_staged_file_opener([&](const std::string&) {
      if (create_error != 0) return rt::OpenedStagedFile{nullptr, create_error};
      return rt::OpenedStagedFile{std::make_unique<rt::MemoryStagedFile>(copy), 0};
    });
    ASSERT_TRUE(open_items());
    EXPECT_FALSE(rt::copy_table_file("ITENS.dbf~"));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(copy->staged_exists);
    EXPECT_EQ(copy->placed, "an older copy");
    EXPECT_EQ(file->bytes, start_file({kR1, kR2}));
    EXPECT_EQ(rt::LASTREC(), 2);
    rt::DBZAP();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(file->bytes, items_file({}, 0, kYear, kMonth, kDay));
    rt::DBCLOSEALL();
  }
}

TEST_F(FaultTest, FailedReadIsRetriedOrGivenUpForTheEndPosition) {
  auto file = use_memory_file(start_file({kR1, kR2}));
  ASSERT_TRUE(open_items());  // the block read at the top holds records 1 and 2
  for (int cod = 3; cod <= 5; ++cod) {
    rt::DBAPPEND();
    rt::FIELD_ASSIGN("COD", cod);
  }
  const uint64_t record4 = 194 + 45 * 3;
  rt::DBGOTO(2);
  file->read_fault_at = record4;
  rt::set_error_handler([&](const rt::Error& e) {
    errors.push_back(e);
    file->read_fault_at = UINT64_MAX;  // the disk recovers
    return rt::Recovery::Retry;
  });
  rt::DBSKIP();  // reads the block from record 3, which covers the fault
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(rt::error_message(errors[0]), "Error DBFNTX/1010  Read error: ITENS.dbf");
  EXPECT_EQ(errors[0].os_code, rt::os_code_from_errno(EIO));
  EXPECT_TRUE(errors[0].can_retry);
  EXPECT_EQ(rt::RECNO(), 3);
  EXPECT_EQ(rt::FIELD("COD").num(), 3);

  rt::set_error_handler([&](const rt::Error& e) {
    errors.push_back(e);
    return rt::Recovery::Default;
  });
  rt::DBGOTO(1);
  file->read_fault_at = record4;
  rt::DBSKIP();
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_TRUE(rt::Eof());
  EXPECT_EQ(rt::RECNO(), 6);
}

// Another program cuts the file short while the table is open: every read
// that then comes back short is a read error, and one the operating system did
// not report, so it carries no OS code (no "(DOS Error ...)" line).
TEST_F(FaultTest, FileCutShortUnderTheTableIsAReadErrorWithoutAnOsCode) {
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"the total's scan",
       [] {
         rt::DBEVAL(rt::ProductSumBlock("T_TOTAL", {"PRECO", "QTD"}));
       }},
      {"a skip's block read", [] { rt::DBSKIP(); }},
      {"a jump's record read", [] { rt::DBGOTO(4); }},
  };
  for (const auto& [name, read] : reads) {
    SCOPED_TRACE(name);
    errors.clear();
    write_file("ITENS.dbf", start_file({kR1, kR2}));
    ASSERT_TRUE(open_items());  // the block read at the top holds records 1 and 2
    for (int cod = 3; cod <= 5; ++cod) {
      rt::DBAPPEND();
      rt::FIELD_ASSIGN("COD", cod);
    }
    rt::DBGOTO(2);  // from here the skip reads on from record 3, the jump reads record 4
    std::filesystem::resize_file("ITENS.dbf", 194 + 2 * 45);
    rt::assign("T_TOTAL", 0);
    read();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(rt::error_message(errors[0]), "Error DBFNTX/1010  Read error: ITENS.dbf");
    EXPECT_EQ(errors[0].os_code, 0);
    EXPECT_EQ(rt::os_error_text(errors[0]), "");
    rt::DBCLOSEALL();
  }

  // A table large enough for the total's scan to run on several cores, cut in
  // the middle: workers meet both short reads and reads past the new end.
  SCOPED_TRACE("the total's scan on several cores");
  errors.clear();
  write_file("ITENS.dbf", start_file(std::vector<std::string>(40000, kR1)));
  ASSERT_TRUE(open_items());
  std::filesystem::resize_file("ITENS.dbf", 194 + 20000 * 45 + 17);
  rt::assign("T_TOTAL", 0);
  rt::DBEVAL(rt::ProductSumBlock("T_TOTAL", {"PRECO", "QTD"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].number(), 1010);
  EXPECT_EQ(errors[0].os_code, 0);
}

// Scans read the file in large blocks: the count of read calls stays far
// below the count of records, however many of them are marked.
TEST_F(FaultTest, ScansReadInBlocksNotPerRecord) {
  constexpr int kRecords = 100000;
  std::string live = item(' ', "1", "x", "1.00", "2", "20240301");
  std::string marked = "*" + live.substr(1);
  std::string records;
  for (int i = 0; i < kRecords; ++i) records += i < kRecords - 1 ? marked : live;
  std::string bytes = items_file({}, kRecords, kOldYear, kOldMonth, kOldDay, false);
  bytes.insert(194, records);
  auto file = use_memory_file(bytes);
  // A pass over the records takes one read a block, and a few for the header.
  const int blocks = static_cast<int>((records.size() + rt::Table::kBlockBytes - 1) / rt::Table::kBlockBytes);
  ASSERT_TRUE(open_items());  // goes to the top: past 99999 marked records
  EXPECT_EQ(rt::RECNO(), kRecords);
  int reads_after_open = file->reads;
  EXPECT_LT(reads_after_open, blocks + 5);
  rt::SET_DELETED(false);
  double total = 0;
  rt::DBEVAL([&] { total += rt::FIELDNUM(3) * rt::FIELDNUM(4); });
  EXPECT_EQ(total, 2.0 * kRecords);
  EXPECT_LT(file->reads - reads_after_open, blocks + 5);
  EXPECT_EQ(file->writes, 0);
  rt::DBGOBOTTOM();
  rt::SET_DELETED(true);
  rt::DBSKIP(-1);  // back past the marked records, then forward again to the first visible one
  EXPECT_TRUE(rt::Bof());
  EXPECT_LT(file->reads - reads_after_open, 3 * blocks + 5);
}

}  // namespace
}  // namespace tabletest
