// A full disk, made real by a file-size limit on the program (SIGXFSZ ignored,
// so a write past the limit fails with EFBIG, and one that crosses it is cut
// short) or by a small tmpfs: the program shows the write error with Quit as
// its only way out, and the file keeps every record written before, with
// nothing half-written after. The copy made before all items are removed is
// written whole or not at all, and the removal goes on without it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/reliability/reliability.h"
#include "tests/support/temp_dir.h"

namespace rel {
namespace {

// Children started while it lives get the limit; the test itself writes no
// file meanwhile.
class FileSizeLimit {
 public:
  // With `ignore_signal` false the children get SIGXFSZ's default action too,
  // which ends a process that writes past the limit unless it sees to it.
  explicit FileSizeLimit(rlim_t bytes, bool ignore_signal = true) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit{bytes, old_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    old_handler_ = std::signal(SIGXFSZ, ignore_signal ? SIG_IGN : SIG_DFL);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

struct DiskCase {
  const char* name;
  rlim_t limit;         // bytes the file may grow to
  int stored;           // entries that fit before the failure
  bool fails_at_close;  // the entries fit; the end mark written on leaving does not
  bool end_mark;        // the file ends with the end mark afterwards
  uint32_t header;      // the header's record count afterwards
};

class FullDisk : public ::testing::TestWithParam<DiskCase> {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(testsupport::shipped_table(), dir_ / "ITENS.dbf");
    std::filesystem::permissions(dir_ / "ITENS.dbf", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  testsupport::TempDir dir_;
};

TEST_P(FullDisk, WriteErrorWithQuitOnlyAndTheFileKeepsWholeRecords) {
  const DiskCase& c = GetParam();
  std::unique_ptr<e2e::PtySession> s;
  {
    FileSizeLimit limit(c.limit);
    s = start_program(dir_.path());
  }
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();

  std::vector<Record> shown;
  for (int i = 0; i < c.stored; ++i) {
    ASSERT_EQ(type(*s, kEnter), Answer::kShown);
    ASSERT_EQ(type(*s, kEnter), Answer::kShown);
    ASSERT_TRUE(s->find_text("Codigo:" + std::string(i + 2 < 10 ? "   " : "  ") + std::to_string(i + 2)))
        << s->screen_text();
  }
  shown = grid_items(*s);
  ASSERT_EQ(shown.size(), static_cast<size_t>(c.stored)) << s->screen_text();

  if (c.fails_at_close) {
    ASSERT_EQ(type(*s, kEsc), Answer::kShown);  // leaves the form
    s->send(kEsc);                              // leaves the program: the close writes the end mark
  } else {
    ASSERT_EQ(type(*s, kEnter), Answer::kShown);  // the suggestion
    s->send(kEnter);                              // stored: the append does not fit
  }
  ASSERT_TRUE(s->wait_for_text("Error DBFNTX/1011  Write error: ITENS.dbf")) << s->screen_text();
  ASSERT_TRUE(s->wait_ready());
  std::string screen = s->screen_text();
  EXPECT_NE(screen.find("Quit"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Retry"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Default"), std::string::npos) << screen;

  s->send(kEsc);  // closing the box without a choice shows it again
  ASSERT_TRUE(s->wait_ready());
  EXPECT_TRUE(s->find_text("Error DBFNTX/1011  Write error: ITENS.dbf"));
  ASSERT_FALSE(s->wait_exit(0));

  s->send(kEnter);  // Quit
  EXPECT_EQ(s->wait_exit(), 1);
  EXPECT_EQ(s->stderr_text().rfind("\nError DBFNTX/1011  Write error: ITENS.dbf", 0), 0u) << s->stderr_text();
  // A stored entry reaches the file when the browse leaves the new record.
  EXPECT_NE(s->stderr_text().find(c.fails_at_close ? "Called from DBCLOSEALL(0)" : "Called from DBEDIT("),
            std::string::npos)
      << s->stderr_text();

  TableState st = examine_table(dir_ / "ITENS.dbf");
  ASSERT_EQ(st.problem, "");
  EXPECT_EQ(describe(st.records), describe(shown));
  EXPECT_EQ(st.length,
            kHeaderLength + static_cast<uint64_t>(c.stored) * kRecordLength + (c.end_mark ? 1 : 0));
  EXPECT_EQ(st.end_mark, c.end_mark);
  EXPECT_EQ(st.header_count, c.header);
}

// The line of MAIN that starts the browse, as "Called from" reports it.
int browse_line_in_main() {
  std::ifstream in(std::string(PEDIDO_SOURCE_DIR) + "/app/main_routine.cpp");
  std::string line;
  for (int n = 1; std::getline(in, line); ++n)
    if (line.find("rt::DBEDIT(") != std::string::npos) return n;
  return -1;
}

// A correction whose write does not fit fails while the browse moves on: the
// report names the browse as the runtime function it is, with line 0.
TEST(FullDiskInTheBrowse, ACorrectionThatDoesNotFitNamesTheBrowseWithLineZero) {
  testsupport::TempDir dir;
  write_table(dir / "ITENS.dbf", {{1, "Produto 0000000001", 12.5, 2, rt::date_from_dbf("20240510"), false},
                                  {2, "Produto 0000000002", 3.25, 1, rt::date_from_dbf("20240511"), false},
                                  {3, "Produto 0000000003", 7, 3, rt::date_from_dbf("20240512"), false}});
  std::unique_ptr<e2e::PtySession> s;
  {
    FileSizeLimit limit(kHeaderLength + 2 * kRecordLength);  // the third record cannot be written again
    s = start_program(dir.path());
  }
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
  ASSERT_EQ(type(*s, kEsc), Answer::kShown);    // leaves the form; the last item is current
  ASSERT_EQ(type(*s, kEnter), Answer::kShown);  // the correction box
  ASSERT_EQ(type(*s, "9"), Answer::kShown);
  s->send(kPgDn);  // ends the read; the browse then writes the record as it moves
  ASSERT_TRUE(s->wait_for_text("Error DBFNTX/1011  Write error: ITENS.dbf")) << s->screen_text();
  ASSERT_TRUE(s->wait_ready());
  s->send(kEnter);  // Quit
  EXPECT_EQ(s->wait_exit(), 1);
  const std::string tail =
      "\nCalled from DBEDIT(0)  \nCalled from MAIN(" + std::to_string(browse_line_in_main()) + ")  ";
  const std::string& err = s->stderr_text();
  EXPECT_TRUE(err.size() >= tail.size() && err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
      << err;
}

// A tmpfs of `size` on `dir`, mounted in a mount namespace this test process
// takes for itself, so that the mount goes with the process whatever happens;
// the program started meanwhile inherits it. Not there where mounting is not
// allowed (the tests then skip).
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& dir, const std::string& size) : dir_(dir) {
    std::filesystem::create_directory(dir_);
    static const bool own_namespace =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    mounted_ = own_namespace && ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  explicit operator bool() const { return mounted_; }

  // Fills what is left of the disk with a file of its own.
  void fill() const {
    std::FILE* f = std::fopen((dir_ / "filler").c_str(), "wb");
    std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }

 private:
  std::filesystem::path dir_;
  bool mounted_ = false;
};

std::vector<Record> numbered_items(int n) {
  std::vector<Record> items;
  for (int i = 1; i <= n; ++i)
    items.push_back(
        {double(i), "Produto " + std::to_string(i), 1.5, 2, rt::date_from_dbf("20240510"), false});
  return items;
}

std::vector<std::string> files_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The disk fills while an item is stored: nothing was stored, so the file is
// as it was, end mark included (the record crossed into a page the disk did
// not have: its first bytes landed over the end mark, the rest did not).
TEST(FullTmpfs, AStoreThatDoesNotFitLeavesTheFileAsItWas) {
  testsupport::TempDir dir;
  SmallDisk disk(dir / "disk", "64k");
  if (!disk) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::filesystem::path table = dir / "disk" / "ITENS.dbf";
  write_table(table, numbered_items(86));
  const std::string before = read_bytes(table);
  ASSERT_EQ(before.size(), 4065u);
  disk.fill();
  auto s = start_program(dir / "disk");
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
  ASSERT_EQ(type(*s, kEnter), Answer::kShown);  // the suggestion
  s->send(kEnter);                              // stored: the append does not fit
  ASSERT_TRUE(s->wait_for_text("Error DBFNTX/1011  Write error: ITENS.dbf")) << s->screen_text();
  ASSERT_TRUE(s->wait_for_text("(DOS Error 112)")) << s->screen_text();
  ASSERT_TRUE(s->wait_ready());
  s->send(kEnter);  // Quit
  EXPECT_EQ(s->wait_exit(), 1);
  EXPECT_EQ(read_bytes(table), before);
  TableState st = examine_table(table);
  EXPECT_EQ(st.problem, "");
  EXPECT_TRUE(st.end_mark);
}

// The copy before all items are removed does not fit: none is left, not even
// in part under another name, and the items are removed as without it.
TEST(FullTmpfs, RemoveAllWithoutRoomForTheCopyStillRemoves) {
  testsupport::TempDir dir;
  SmallDisk disk(dir / "disk", "64k");
  if (!disk) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::filesystem::path table = dir / "disk" / "ITENS.dbf";
  write_table(table, numbered_items(86));
  disk.fill();
  auto s = start_program(dir / "disk");
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
  ASSERT_EQ(type(*s, kEsc), Answer::kShown);
  ASSERT_EQ(type(*s, kBackspace), Answer::kShown);
  ASSERT_TRUE(s->find_text("Cuidado !!! Apagar todos os produtos ?")) << s->screen_text();
  ASSERT_EQ(type(*s, kEnter), Answer::kShown);
  EXPECT_FALSE(s->find_text("Error")) << s->screen_text();
  s->send(kEsc);
  EXPECT_EQ(s->wait_exit(), 0) << s->stderr_text();
  TableState st = examine_table(table);
  EXPECT_EQ(st.problem, "");
  EXPECT_TRUE(st.records.empty());
  EXPECT_EQ(files_in(dir / "disk"), (std::vector<std::string>{"ITENS.dbf", "filler"}));
}

// A table larger than the file-size limit can be read and emptied, but not
// copied: the copy stops at the limit (the signal that would end the program
// there is seen to), is removed, and the items are removed as without it.
TEST(FullDiskInTheBrowse, RemoveAllPastTheFileSizeLimitStillRemoves) {
  testsupport::TempDir dir;
  write_table(dir / "ITENS.dbf", numbered_items(100));
  write_table(dir / "ITENS.dbf~", numbered_items(1));  // an older copy, which stays
  const std::string older = read_bytes(dir / "ITENS.dbf~");
  std::unique_ptr<e2e::PtySession> s;
  {
    FileSizeLimit limit(4096, false);
    s = start_program(dir.path());
  }
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
  ASSERT_EQ(type(*s, kEsc), Answer::kShown);
  ASSERT_EQ(type(*s, kBackspace), Answer::kShown);
  ASSERT_EQ(type(*s, kEnter), Answer::kShown);
  EXPECT_FALSE(s->find_text("Error")) << s->screen_text();
  s->send(kEsc);
  EXPECT_EQ(s->wait_exit(), 0) << s->stderr_text();
  TableState st = examine_table(dir / "ITENS.dbf");
  EXPECT_EQ(st.problem, "");
  EXPECT_TRUE(st.records.empty());
  EXPECT_EQ(read_bytes(dir / "ITENS.dbf~"), older);
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"ITENS.dbf", "ITENS.dbf~"}));
}

// 194 header bytes, 45 per record.
INSTANTIATE_TEST_SUITE_P(Limits, FullDisk,
                         ::testing::Values(
                             // The fourth record crosses the limit: 20 bytes land, the rest fails;
                             // they are cut off again and Quit brings the header up to date.
                             DiskCase{"AppendCutShort", 194 + 3 * 45 + 20, 3, false, true, 3},
                             // Not one byte of the fourth record fits, nor the end mark at Quit.
                             DiskCase{"NoByteLeft", 194 + 3 * 45, 3, false, false, 3},
                             // The first append overwrites the end mark by one byte and fails; the
                             // end mark is put back, and the header needs no rewrite: no record
                             // was added.
                             DiskCase{"FirstAppend", 195, 0, false, true, 0},
                             // Everything fits but the end mark that the close writes on leaving.
                             DiskCase{"EndMarkAtClose", 194 + 3 * 45, 3, true, false, 3}),
                         [](const auto& limit_case) { return std::string(limit_case.param.name); });

}  // namespace
}  // namespace rel
