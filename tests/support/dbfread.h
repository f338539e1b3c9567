// A DBF file as a reader nobody here wrote sees it: Debian's python3-dbfread,
// run through tests/support/dbfread_dump.py. The one way the tests ask it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

struct DbfreadRecord {
  bool deleted = false;
  // Each field's value as Python's repr shows it ('text', 12.5, None), dates as
  // YYYY-MM-DD; in the table's field order.
  std::vector<std::pair<std::string, std::string>> values;

  // The shown value of field `name`, or "None" when there is no such field.
  std::string value(std::string_view name) const;
  // Field `name` as a number (0 for a blank one).
  double number(std::string_view name) const;
  // Field `name` as text: the repr's quotes and escapes undone.
  std::string text(std::string_view name) const;
  // The record as one line: "live NAME=value NAME=value ...".
  std::string line() const;
};

struct DbfreadView {
  std::string error;            // empty when dbfread read the file; else what it said
  uint32_t header_records = 0;  // the count the header states
  std::string date;             // the header's date, YYYY-MM-DD
  int header_length = 0, record_length = 0;
  std::vector<std::string> fields;     // "NAME TYPE WIDTH DECIMALS"
  std::vector<DbfreadRecord> records;  // live ones first, each group in file order

  // The whole view as lines: "header records=N date=YYYY-MM-DD length=H/R",
  // "field NAME TYPE WIDTH DECIMALS" for each field, then a line per record.
  std::string text() const;
};

// What dbfread reads from `file`.
DbfreadView dbfread(const std::filesystem::path& file);

// What dbfread reads from each of `files`, in one run of the reader; `scratch`
// is a folder for the list of names.
std::map<std::string, DbfreadView> dbfread_each(const std::vector<std::string>& files,
                                                const std::filesystem::path& scratch);

}  // namespace testsupport
