// What the table promises about the file beyond single operations: when it
// syncs, how it follows a file another program changed behind its back
// (appended to, cut short, deleted or replaced), what a power failure can
// have left of an append, offsets past 4 GiB, and a failed jump that leaves
// the current record as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/table/file.h"
#include "runtime/table/memory_file.h"
#include "runtime/table/workarea.h"
#include "tests/table/table_fixture.h"

namespace tabletest {
namespace {

const std::string kR1 = item(' ', "1", "Produto 0000000001", "12.50", "2", "20240301");
const std::string kR2 = item(' ', "2", "Produto 0000000002", "7.25", "1", "20240302");
const std::string kR3 = item(' ', "3", "Caneta", "0.99", "10", "20240303");
const std::string kForeign = item(' ', "77", "Outro programa", "1.00", "1", "20240304");

void store_cod(double cod) { rt::FIELD_ASSIGN("COD", cod); }

using DurabilityTest = TableFixture;

// One sync for each batch of writes, none when nothing was written.
TEST_F(DurabilityTest, SyncsOnlyWhatWasWrittenSinceTheLastSync) {
  auto file = use_memory_file(start_file({kR1}));
  ASSERT_TRUE(open_items());
  rt::sync_tables();
  EXPECT_EQ(file->syncs, 0);  // opening writes nothing
  rt::DBAPPEND();
  store_cod(2);
  rt::sync_tables();
  EXPECT_EQ(file->syncs, 0);  // the added record is still in memory
  int writes = file->writes;
  rt::DBGOTOP();
  EXPECT_EQ(file->writes, writes + 2);  // the record, then the header's count
  rt::sync_tables();
  rt::sync_tables();
  EXPECT_EQ(file->syncs, 1);
  rt::FIELD_ASSIGN("QTD", 5);
  rt::DBSKIP();
  rt::DBEVAL([] {});
  rt::sync_tables();
  EXPECT_EQ(file->syncs, 2);
  rt::DBCLOSEALL();  // the header rewrite is synced before the table lets go
  EXPECT_EQ(file->syncs, 3);
  EXPECT_TRUE(errors.empty());
}

// Writes meant to survive a power cut: the added record reaches the device
// before the header's count that covers it, so that the disk never holds a
// count over a record it does not hold whole; emptying the table syncs each
// of its steps.
TEST_F(DurabilityTest, DurableWritesPutTheAddedRecordOnTheDeviceBeforeItsCount) {
  auto file = use_memory_file(start_file({kR1}));
  rt::set_durable_writes(true);
  ASSERT_TRUE(open_items());
  rt::DBAPPEND();
  store_cod(2);
  const int writes = file->writes;
  rt::DBGOTOP();
  EXPECT_EQ(file->writes, writes + 2);  // the record, then the count
  EXPECT_EQ(file->syncs, 1);
  EXPECT_EQ(file->io_at_sync, writes + 1 + file->truncates);  // synced after the record, before the count
  rt::sync_tables();
  EXPECT_EQ(file->syncs, 2);
  rt::DBZAP();
  EXPECT_EQ(file->syncs, 4);  // the count 0, then the cut
  rt::DBCLOSEALL();
  rt::set_durable_writes(false);
  EXPECT_TRUE(errors.empty());
}

TEST_F(DurabilityTest, FailedSyncIsAWriteErrorReportedOnce) {
  auto file = use_memory_file(start_file({kR1}));
  ASSERT_TRUE(open_items());
  rt::FIELD_ASSIGN("QTD", 5);
  rt::DBSKIP();
  file->sync_error = EIO;
  rt::sync_tables();
  rt::sync_tables();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(rt::error_message(errors[0]), "Error DBFNTX/1011  Write error: ITENS.dbf");
  EXPECT_FALSE(errors[0].can_default);
}

// The header's count follows each added record; a run with corrections only
// leaves even a stale count alone.
TEST_F(DurabilityTest, HeaderCountFollowsAddedRecordsOnly) {
  auto file = use_memory_file(items_file({kR1, kR2}, 1, kOldYear, kOldMonth, kOldDay, false));
  ASSERT_TRUE(open_items());
  rt::DBGOTO(2);
  rt::FIELD_ASSIGN("QTD", 4);
  rt::DBGOTOP();
  EXPECT_EQ(file->bytes.substr(0, 32), items_file({}, 1, kOldYear, kOldMonth, kOldDay).substr(0, 32));
  rt::DBAPPEND();
  store_cod(3);
  rt::DBGOTOP();
  // Counted at once, dated at the close.
  EXPECT_EQ(file->bytes.substr(0, 32), items_file({}, 3, kOldYear, kOldMonth, kOldDay).substr(0, 32));
  EXPECT_TRUE(errors.empty());
}

// Another program appended records while the table was open: the next
// append goes after them, and the close keeps them and counts them.
TEST_F(DurabilityTest, RecordsAnotherProgramAddedAreKept) {
  auto file = use_memory_file(start_file({kR1}));
  ASSERT_TRUE(open_items());
  file->bytes.pop_back();                       // the other program writes over the end mark...
  file->bytes += kForeign + kForeign + "\x1A";  // ...and puts it back after its records
  EXPECT_EQ(rt::LASTREC(), 1);                  // not seen until the table looks at the file again
  rt::DBAPPEND();
  EXPECT_EQ(rt::LASTREC(), 4);
  EXPECT_EQ(rt::RECNO(), 4);
  rt::FIELD_ASSIGN("COD", 2);
  rt::DBCLOSEALL();
  const std::string added = item(' ', "2", "", "", "", "");
  EXPECT_EQ(file->bytes, items_file({kR1, kForeign, kForeign, added}, 4, kYear, kMonth, kDay));
  EXPECT_TRUE(errors.empty());
}

// ... also when they came while the added record waited to be written (an
// error box during the entry), and without an end mark.
TEST_F(DurabilityTest, AddedRecordWaitingGoesAfterRecordsAddedMeanwhile) {
  auto file = use_memory_file(start_file({kR1}));
  ASSERT_TRUE(open_items());
  rt::DBAPPEND();
  store_cod(2);
  file->bytes.pop_back();
  file->bytes += kForeign;
  rt::DBGOTOP();
  EXPECT_EQ(rt::LASTREC(), 3);
  rt::DBCLOSEALL();
  EXPECT_EQ(file->bytes, items_file({kR1, kForeign, item(' ', "2", "", "", "", "")}, 3, kYear, kMonth, kDay));
}

// A close after appends never cuts below records it did not write.
TEST_F(DurabilityTest, CloseCountsRecordsAddedAfterTheLastAppend) {
  auto file = use_memory_file(start_file({}));
  ASSERT_TRUE(open_items());
  rt::DBAPPEND();
  store_cod(1);
  rt::DBGOTOP();
  file->bytes += kForeign;
  rt::DBCLOSEALL();
  EXPECT_EQ(file->bytes, items_file({item(' ', "1", "", "", "", ""), kForeign}, 2, kYear, kMonth, kDay));
}

// A file cut short under the table: the read error, and after Default the
// table follows the file as it now is, so the next movements work.
TEST_F(DurabilityTest, AfterDefaultOnAReadErrorTheTableFollowsTheFile) {
  // More records than one block read holds, so that a jump to the last reads the file.
  auto file = use_memory_file(start_file(std::vector<std::string>(30000, kR1)));
  ASSERT_TRUE(open_items());
  file->bytes.resize(194 + 45);  // the other program left record 1 only
  rt::DBGOTO(30000);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].is(rt::Subcode::kRead));
  EXPECT_TRUE(rt::Eof());
  EXPECT_EQ(rt::LASTREC(), 1);
  rt::DBGOTOP();
  rt::DBGOBOTTOM();
  rt::DBSKIP(-1);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(rt::RECNO(), 1);
  rt::DBAPPEND();  // goes right after record 1: no gap
  store_cod(2);
  rt::DBCLOSEALL();
  EXPECT_EQ(file->bytes, items_file({kR1, item(' ', "2", "", "", "", "")}, 2, kYear, kMonth, kDay));
}

// A change waiting for a record another program cut off is not written where
// the record was (a hole of zero bytes before it would read as records): the
// read error, and after Default the table follows the file.
TEST_F(DurabilityTest, ChangeToARecordCutOffIsNotWrittenPastTheEnd) {
  auto file = use_memory_file(start_file({kR1, kR2, kR3}));
  ASSERT_TRUE(open_items());
  rt::DBGOTO(3);
  rt::FIELD_ASSIGN("QTD", 4);
  file->bytes.resize(194 + 45);  // the other program left record 1 only
  const std::string left = file->bytes;
  rt::DBSKIP(-1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].is(rt::Subcode::kRead));
  EXPECT_TRUE(rt::Eof());
  EXPECT_EQ(rt::LASTREC(), 1);
  EXPECT_EQ(file->bytes, left);
  rt::DBCLOSEALL();
  EXPECT_EQ(file->bytes, left);  // nothing was added: the header is left alone
  EXPECT_EQ(errors.size(), 1u);
}

// Once the name no longer leads to the open file, a write is refused with the
// error box (Retry once the file is back) instead of going nowhere.
TEST_F(DurabilityTest, FileDeletedOrReplacedRefusesTheNextWrite) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced);
    errors.clear();
    write_file("ITENS.dbf", start_file({kR1}));
    ASSERT_TRUE(open_items());
    std::filesystem::rename("ITENS.dbf", "kept.dbf");
    if (replaced) write_file("ITENS.dbf", start_file({}));
    answers = {rt::Recovery::Retry};
    int asked = 0;
    rt::ErrorHandler recording = rt::set_error_handler(nullptr);
    rt::set_error_handler([&](const rt::Error& e) {
      recording(e);
      // The second time round the file is back under its name.
      if (++asked == 1) {
        std::filesystem::remove("ITENS.dbf");
        std::filesystem::rename("kept.dbf", "ITENS.dbf");
      }
      return rt::Recovery::Retry;
    });
    rt::FIELD_ASSIGN("QTD", 9);
    rt::DBSKIP();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(rt::error_message(errors[0]), "Error DBFNTX/1011  Write error: ITENS.dbf");
    EXPECT_EQ(rt::os_error_text(errors[0]), "(DOS Error 2)");
    EXPECT_TRUE(errors[0].can_retry);
    rt::set_error_handler(recording);
    rt::DBCLOSEALL();
    EXPECT_EQ(read_file("ITENS.dbf"),
              start_file({item(' ', "1", "Produto 0000000001", "12.50", "9", "20240301")}));
  }
}

// A power failure can leave an append's later sector on the disk, with the
// file lengthened, and not its first: the record then begins with the old end
// mark or with zeros. That is no record; the next append takes its place.
TEST_F(DurabilityTest, AppendTornByAPowerFailureIsNoRecord) {
  for (char mark : {'\x1A', '\0'}) {
    SCOPED_TRACE(static_cast<int>(mark));
    errors.clear();
    std::string torn = std::string(1, mark) + std::string(30, '\0') + kR2.substr(31);
    auto file = use_memory_file(start_file({kR1}).substr(0, 194 + 45) + torn);
    ASSERT_TRUE(open_items());
    EXPECT_EQ(rt::LASTREC(), 1);
    rt::DBAPPEND();
    store_cod(2);
    rt::DBCLOSEALL();
    EXPECT_EQ(file->bytes, items_file({kR1, item(' ', "2", "", "", "", "")}, 2, kYear, kMonth, kDay));
  }
}

// A failed jump leaves the current record as it was: number, fields, mark.
TEST_F(DurabilityTest, FailedGoToLeavesTheCurrentRecordIntact) {
  std::vector<std::string> records(30000, kR1);
  records[24999] = "*" + kR2.substr(1);
  auto file = use_memory_file(start_file(records));
  rt::SET_DELETED(false);
  ASSERT_TRUE(open_items());
  rt::DBGOTO(25000);  // past the block read at the top: read alone into the record buffer
  file->read_fault_at = 194 + 45 * uint64_t{29999} + 10;  // inside record 30000, outside the block
  int asked = 0;
  rt::set_error_handler([&](const rt::Error& e) {
    errors.push_back(e);
    // While the box is up the table still stands on record 25000, whole.
    EXPECT_EQ(rt::RECNO(), 25000);
    EXPECT_TRUE(rt::DELETED());
    EXPECT_EQ(rt::FIELD("COD").num(), 2);
    EXPECT_EQ(rt::FIELD("DESCRICAO").text(), "Produto 0000000002  ");
    if (++asked == 2) file->read_fault_at = UINT64_MAX;
    return rt::Recovery::Retry;
  });
  rt::DBGOTO(30000);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(rt::RECNO(), 30000);
  EXPECT_FALSE(rt::DELETED());
  EXPECT_EQ(rt::FIELD("COD").num(), 1);
}

// Offsets past 4 GiB: a sparse file whose records lie around the boundary.
TEST_F(DurabilityTest, OffsetsPastFourGibibytes) {
  const uint64_t boundary = uint64_t{1} << 32;
  const int64_t before = static_cast<int64_t>((boundary - 194) / 45);  // the last record below it
  const int64_t count = before + 3;
  std::string head = start_file({}).substr(0, 194);
  for (int i = 0; i < 4; ++i) head[4 + static_cast<size_t>(i)] = static_cast<char>(count >> (8 * i));
  {
    int fd = ::open("ITENS.dbf", O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    for (int64_t n = before - 1; n <= count; ++n) {
      std::string r = item(' ', std::to_string(n % 10000), "Longe", "1.00", "1", "20240301");
      off_t at = static_cast<off_t>(194 + static_cast<uint64_t>(n - 1) * 45);
      ASSERT_EQ(::pwrite(fd, r.data(), r.size(), at), 45);
    }
    ::close(fd);
  }
  ASSERT_TRUE(open_items());
  EXPECT_EQ(rt::LASTREC(), count);
  rt::DBGOTO(before + 1);  // straddles the boundary
  EXPECT_EQ(rt::FIELD("COD").num(), static_cast<double>((before + 1) % 10000));
  rt::FIELD_ASSIGN("QTD", 7);
  rt::DBGOTO(before);
  rt::DBAPPEND();
  store_cod(42);
  rt::DBCLOSEALL();
  ASSERT_TRUE(errors.empty()) << rt::error_message(errors.front());

  const uint64_t length = 194 + static_cast<uint64_t>(count + 1) * 45 + 1;
  EXPECT_EQ(std::filesystem::file_size("ITENS.dbf"), length);
  int fd = ::open("ITENS.dbf", O_RDONLY);
  ASSERT_GE(fd, 0);
  auto at = [&](uint64_t offset, size_t size) {
    std::string s(size, '\0');
    EXPECT_EQ(::pread(fd, s.data(), size, static_cast<off_t>(offset)), static_cast<ssize_t>(size));
    return s;
  };
  EXPECT_EQ(at(194 + static_cast<uint64_t>(before) * 45, 45),
            item(' ', std::to_string((before + 1) % 10000), "Longe", "1.00", "7", "20240301"));
  EXPECT_EQ(at(length - 46, 46), item(' ', "42", "", "", "", "") + "\x1A");
  std::string counted = at(4, 4);
  uint32_t header_count = 0;
  for (int i = 3; i >= 0; --i)
    header_count = header_count << 8 | static_cast<uint8_t>(counted[static_cast<size_t>(i)]);
  EXPECT_EQ(header_count, static_cast<uint32_t>(count + 1));
  ::close(fd);
}

}  // namespace
}  // namespace tabletest
