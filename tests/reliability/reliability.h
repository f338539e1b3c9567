// Shared pieces of the fault tests: the program in a pty (optionally under a
// wrapper such as a tracer), typing with a wait for the program's answer, the
// item grid read off the emulated screen, and the table file judged afterwards
// by the driver and by a third-party reader, which must agree.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/date.h"
#include "tests/support/item.h"
#include "tests/support/key_bytes.h"
#include "tests/support/pty_session.h"

namespace rel {

// One item record as a reader sees it, its text without trailing blanks.
using Record = testsupport::Item;
std::string describe(const Record& r);
std::string describe(const std::vector<Record>& rs);

// The current record of the open table, texts without trailing blanks.
Record current_record();

// The layout of the shipped table.
constexpr uint64_t kHeaderLength = 194;
constexpr uint64_t kRecordLength = 45;

// A table file after a run. `problem` is empty when the file is sound: the
// driver opens it (read only) without an error, the third-party reader reads
// it, both see the same records, and the file holds only whole records (plus
// at most the end mark). `records` is what the driver read.
struct TableState {
  std::vector<Record> records;
  std::string problem;
  uint64_t length = 0;
  bool end_mark = false;
  uint32_t header_count = 0;  // the record count the header states
  // The count as the readers that trust the header take it (python3-dbf,
  // dbfread, GDAL), each "name count"; a reader that differs from the header's
  // bytes or cannot read it is a problem.
  std::string header_readers;
};
TableState examine_table(const std::filesystem::path& file);

// The records as the third-party reader (dbfread) parses them, in file order.
// Empty with `problem` set when it cannot read the file.
std::vector<Record> dbfread_records(const std::filesystem::path& file, std::string& problem);

// Writes a table with the shipped layout holding `records` (raw encoding, as a
// foreign program could have left it); a normal close's image.
void write_table(const std::filesystem::path& file, const std::vector<Record>& records);

std::string read_bytes(const std::filesystem::path& file);

// How the program answered a typed key.
enum class Answer {
  kShown,   // the program took the key in and waits for its next one
  kEnded,   // the program ended instead
  kSilent,  // nothing came within the time limit
};

// Types `keys` and waits for the program's answer: its next key wait, with
// everything typed read (PtySession::wait_ready), or its end.
Answer type(e2e::PtySession& s, std::string_view keys, int timeout_ms = e2e::PtySession::kPatience);

// Starts the program in `dir` on a `rows` x `cols` terminal, its argv prefixed
// by `wrapper` (e.g. a tracer) when given; waits until it shows the entry form
// (or until it ends).
struct Launch {
  std::filesystem::path dir;
  std::vector<std::string> wrapper;
  int rows = 25, cols = 80;
  std::vector<std::pair<std::string, std::string>> env;
  bool wait_for_form = true;
};
std::unique_ptr<e2e::PtySession> start_program(const Launch& how);
// The program on a 25x80 terminal in `dir`, in its entry form.
std::unique_ptr<e2e::PtySession> start_program(const std::filesystem::path& dir);

// The item rows the grid shows (rows 5 to 18), one per row with a code.
std::vector<Record> grid_items(const e2e::PtySession& s);

// Texts of the program's screens.
inline constexpr std::string_view kEntryMessage = "Incluindo produto...";

// Key bytes for the terminal.
using e2e::kBackspace, e2e::kDel, e2e::kDown, e2e::kEnter, e2e::kEsc, e2e::kInsert, e2e::kPgDn, e2e::kUp;

}  // namespace rel
