// The real program against the world outside it: a tracer shows that every
// write to the table is synced before the next screen output, once per answer
// that followed a change and never without one; and a second process that
// ignores the lock (a lock is advisory) appends to, cuts, replaces and deletes
// the table during a session, without losing what it wrote or what the screen
// showed stored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/reliability/reliability.h"
#include "tests/support/temp_dir.h"

namespace rel {
namespace {

using e2e::PtySession;

class Outside : public ::testing::Test {
 protected:
  void SetUp() override {
    write_table(dir_ / "ITENS.dbf",
                {{1, "Produto 0000000001", 12.5, 2, rt::date_from_dbf("20240510"), false},
                 {2, "Produto 0000000002", 3.25, 1, rt::date_from_dbf("20240511"), false},
                 {3, "Produto 0000000003", 7.5, 3, rt::date_from_dbf("20240512"), false}});
  }
  // Appends `n` records to the file as another program would: over the end
  // mark when there is one, the end mark put back after them.
  void append_behind(int n) {
    std::string bytes = read_bytes(dir_ / "ITENS.dbf");
    bool end_mark = (bytes.size() - kHeaderLength) % kRecordLength == 1;
    std::ofstream out(dir_ / "ITENS.dbf", std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(bytes.size() - (end_mark ? 1 : 0)));
    for (int i = 0; i < n; ++i) {
      char r[kRecordLength + 1];
      std::snprintf(r, sizeof r, " %4d%-20s%9.2f%3d%s", 5000 + i % 1000, "Outro programa", 1.0, 1,
                    "20240601");
      out.write(r, kRecordLength);
    }
    out.put('\x1a');
  }
  testsupport::TempDir dir_;
};

std::string cod_field(int n) {
  std::string s = std::to_string(n);
  return "Codigo:" + std::string(4 - s.size(), ' ') + s;
}

// 1,000 records appended while the entry form is open: the stored item goes
// after them, the form offers the code the table counted when it opened (4),
// the next form LASTREC() + 1, and the close keeps and counts every record.
TEST_F(Outside, RecordsAppendedByAnotherProgramAreKept) {
  auto s = start_program(dir_.path());
  ASSERT_TRUE(s->find_text(cod_field(4))) << s->screen_text();
  append_behind(1000);
  ASSERT_EQ(type(*s, kEnter), Answer::kShown);
  ASSERT_EQ(type(*s, kEnter), Answer::kShown);  // stored
  EXPECT_TRUE(s->find_text(cod_field(1005))) << s->screen_text();
  ASSERT_EQ(type(*s, kEsc), Answer::kShown);
  append_behind(2);  // and two more after the last append, before the close
  s->send(kEsc);
  ASSERT_EQ(s->wait_exit(), 0);

  TableState st = examine_table(dir_ / "ITENS.dbf");
  ASSERT_EQ(st.problem, "");
  ASSERT_EQ(st.records.size(), 1006u);
  EXPECT_EQ(st.header_count, 1006u) << st.header_readers;
  EXPECT_TRUE(st.end_mark);
  for (size_t i = 3; i < 1003; ++i) ASSERT_EQ(st.records[i].descricao, "Outro programa") << i;
  EXPECT_EQ(st.records[1003].cod, 4);
  EXPECT_EQ(st.records[1003].descricao, "Produto 0000000004");
  EXPECT_EQ(st.records[1005].descricao, "Outro programa");
}

// Cut short under the program: the read error, and after Default the table
// follows the file, so the user can go on and store an item after what is left.
TEST_F(Outside, AfterDefaultOnAFileCutShortTheUserGoesOn) {
  std::vector<Record> many;
  for (int n = 1; n <= 40; ++n)
    many.push_back({double(n), "Produto", 1, 1, rt::date_from_dbf("20240510"), false});
  write_table(dir_ / "ITENS.dbf", many);
  auto s = start_program(dir_.path());
  ASSERT_EQ(type(*s, kEsc), Answer::kShown);  // the browse, on the last item
  std::filesystem::resize_file(dir_ / "ITENS.dbf", kHeaderLength + 2 * kRecordLength);
  s->send(kUp);  // the handler's total reads the whole table
  ASSERT_TRUE(s->wait_for_text("Error DBFNTX/1010  Read error: ITENS.dbf")) << s->screen_text();
  ASSERT_TRUE(s->wait_ready());
  std::string screen = s->screen_text();
  ASSERT_NE(screen.find("Default"), std::string::npos) << screen;
  // Default by its first letter (Enter on it would stay the last key and open
  // the correction form, as any key the box takes would).
  s->send("d");
  ASSERT_TRUE(s->wait_ready());
  for (const std::string& key : {kUp, kDown, kUp, kUp}) {
    // Taken in whether or not it changes the screen.
    EXPECT_EQ(type(*s, key), Answer::kShown) << s->screen_text();
    ASSERT_EQ(s->screen_text().find("Read error"), std::string::npos) << s->screen_text();
  }
  ASSERT_EQ(type(*s, kInsert), Answer::kShown) << s->screen_text();
  ASSERT_EQ(type(*s, kEnter), Answer::kShown) << s->screen_text();
  ASSERT_EQ(type(*s, kEnter), Answer::kShown) << s->screen_text();
  ASSERT_EQ(type(*s, kEsc), Answer::kShown) << s->screen_text();
  s->send(kEsc);
  ASSERT_EQ(s->wait_exit(), 0) << s->screen_text();
  TableState st = examine_table(dir_ / "ITENS.dbf");
  ASSERT_EQ(st.problem, "");
  ASSERT_EQ(st.records.size(), 3u) << describe(st.records);
  EXPECT_EQ(st.records[2].descricao, "Produto 0000000003");  // right after the two left: no gap
  EXPECT_EQ(st.header_count, 3u);
}

// Deleted, or replaced by another file: the next write is refused with the
// error box rather than written where nobody will find it; the file now
// under the name is left alone.
TEST_F(Outside, DeletedOrReplacedTheNextWriteSaysSo) {
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace);
    SetUp();
    auto s = start_program(dir_.path());
    ASSERT_EQ(type(*s, kEnter), Answer::kShown);
    std::filesystem::rename(dir_ / "ITENS.dbf", dir_ / "old.dbf");
    if (replace)
      write_table(dir_ / "ITENS.dbf", {{9, "Substituto", 1, 1, rt::date_from_dbf("20240601"), false}});
    const std::string replaced = replace ? read_bytes(dir_ / "ITENS.dbf") : "";
    s->send(kEnter);  // stored: the write finds the name gone
    ASSERT_TRUE(s->wait_for_text("Error DBFNTX/1011  Write error: ITENS.dbf")) << s->screen_text();
    ASSERT_TRUE(s->wait_for_text("(DOS Error 2)")) << s->screen_text();
    ASSERT_TRUE(s->wait_ready());
    s->send(kEnter);  // Quit
    EXPECT_EQ(s->wait_exit(), 1);
    EXPECT_NE(s->stderr_text().find("Write error: ITENS.dbf (DOS Error 2)"), std::string::npos)
        << s->stderr_text();
    TableState old = examine_table(dir_ / "old.dbf");
    EXPECT_EQ(old.records.size(), 3u) << describe(old.records);
    if (replace) {
      EXPECT_EQ(read_bytes(dir_ / "ITENS.dbf"), replaced);
    } else {
      EXPECT_FALSE(std::filesystem::exists(dir_ / "ITENS.dbf"));
    }
    std::filesystem::remove(dir_ / "old.dbf");
    std::filesystem::remove(dir_ / "ITENS.dbf");
  }
}

// A line of strace -f -y: "PID NAME(FD<PATH>, ...". False for other lines
// (signals, exits, calls on descriptors without a path).
bool parse_call(const std::string& line, std::string& name, std::string& path) {
  std::istringstream in(line);
  long pid = 0;
  if (!(in >> pid >> std::ws)) return false;
  std::string rest;
  std::getline(in, rest);
  size_t open = rest.find('('), lt = rest.find('<'), gt = rest.find('>');
  if (open == std::string::npos || lt == std::string::npos || gt == std::string::npos ||
      !(open < lt && lt < gt))
    return false;
  name = rest.substr(0, open);
  path = rest.substr(lt + 1, gt - lt - 1);
  return true;
}

// Under strace: each write to the table (pwrite64, ftruncate) is followed by
// an fdatasync of it before the next write to the terminal; no fdatasync
// without a write before it; one per answer that followed a change, and for a
// stored entry one more between the record and the header's count.
TEST_F(Outside, TracerSeesTheSyncBetweenTheLastWriteAndTheNextScreenOutput) {
  std::filesystem::path trace = dir_ / "trace.txt";
  Launch how;
  how.dir = dir_.path();
  how.wrapper = {
      "/usr/bin/strace", "-f", "-qq", "-y", "-e", "trace=pwrite64,ftruncate,fdatasync,write,writev", "-o",
      trace.string()};
  how.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // leak checks cannot run under a tracer
  auto s = start_program(how);
  ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text() << s->stderr_text();
  int changes = 0, stored = 0;
  for (int i = 0; i < 2; ++i) {  // two stored entries
    ASSERT_EQ(type(*s, kEnter), Answer::kShown);
    ASSERT_EQ(type(*s, kEnter), Answer::kShown);
    ++changes;
    ++stored;
  }
  ASSERT_EQ(type(*s, kEsc), Answer::kShown);
  ASSERT_EQ(type(*s, kUp), Answer::kShown);
  ASSERT_EQ(type(*s, kEnter), Answer::kShown);  // correction box
  ASSERT_EQ(type(*s, "9"), Answer::kShown);
  ASSERT_EQ(type(*s, kPgDn), Answer::kShown);  // written
  ++changes;
  ASSERT_EQ(type(*s, kDel), Answer::kShown);
  ASSERT_EQ(type(*s, "s"), Answer::kShown);  // removed
  ++changes;
  for (const std::string& key : {kUp, kDown, kUp}) ASSERT_EQ(type(*s, key), Answer::kShown);  // no change
  s->send(kEsc);
  ASSERT_EQ(s->wait_exit(), 0) << s->stderr_text();
  ++changes;  // the close after appends rewrites the header

  std::ifstream in(trace);
  int syncs = 0, table_writes = 0, outputs = 0;
  bool unsynced = false, written_since_sync = false;
  std::string lines;
  for (std::string line; std::getline(in, line);) {
    std::string what, path;
    if (!parse_call(line, what, path)) continue;
    bool table = path.size() >= 9 && path.compare(path.size() - 9, 9, "ITENS.dbf") == 0;
    if (table && (what == "pwrite64" || what == "ftruncate")) {
      ++table_writes;
      unsynced = written_since_sync = true;
    } else if (table && what == "fdatasync") {
      EXPECT_TRUE(written_since_sync) << "a sync without a write before it:\n" << lines << line;
      ++syncs;
      unsynced = written_since_sync = false;
    } else if (path.rfind("/dev/pts/", 0) == 0) {
      EXPECT_FALSE(unsynced) << "screen output before the sync of the table's last write:\n" << lines << line;
      ++outputs;
    }
    lines += line + "\n";
  }
  EXPECT_FALSE(unsynced) << "the last write was never synced";
  EXPECT_GT(table_writes, changes);
  EXPECT_GT(outputs, 10);
  EXPECT_EQ(syncs, changes + stored);
  std::printf("[ trace ] %d table writes, %d syncs, %d screen outputs\n", table_writes, syncs, outputs);
}

}  // namespace
}  // namespace rel
