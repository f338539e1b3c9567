// The fault tests' shared pieces (reliability.h): the program in a pty, typing
// with a wait for its answer, the grid read off the screen, and the table
// judged by the driver and by a third-party reader.
#include "tests/reliability/reliability.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include "runtime/console/cp437.h"
#include "runtime/core/error.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "runtime/text/number_text.h"
#include "tests/support/dbfread.h"
#include "tests/support/temp_dir.h"

namespace rel {

namespace {

// Blanks and NUL bytes at the end both count as padding. The driver's and dbfread's DESCRICAO each
// pass through here, so a difference in padding alone cannot make examine_table report a
// disagreement.
std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Reads the file through the driver, read only, with every error noted.
std::vector<Record> driver_records(const std::filesystem::path& file, std::string& problem) {
  std::vector<rt::Error> errors;
  // Default lets the failed call return, so an error is collected here and ends the loop below
  // instead of stopping the test. The handler holds a reference to the local errors, so the
  // previous one must be back in place before this function returns.
  rt::ErrorHandler previous = rt::set_error_handler([&](const rt::Error& e) {
    errors.push_back(e);
    return rt::Recovery::Default;
  });
  bool hidden = rt::SET_DELETED();
  rt::SET_DELETED(false);
  std::vector<Record> out;
  if (rt::DBUSEAREA(true, "", file.string(), "", true, true)) {
    // An error stops the loop only after the record being read has been added, so a list that
    // comes with a problem may end in a record that was not read properly.
    for (int64_t n = 1; n <= rt::LASTREC() && errors.empty(); ++n) {
      rt::DBGOTO(n);
      out.push_back(current_record());
    }
    rt::DBCLOSEALL();
  }
  // Put back only after the table is closed, so that errors raised by the close are noted too.
  rt::SET_DELETED(hidden);
  rt::set_error_handler(previous);
  if (!errors.empty()) {
    problem =
        "the driver reported " + rt::error_message(errors.front()) + " " + rt::os_error_text(errors.front());
  }
  return out;
}

}  // namespace

// Reads whatever record the current work area stands on; the caller opens the table and moves to
// the record first.
Record current_record() {
  Record r;
  r.cod = rt::FIELD("COD").num();
  r.descricao = trim_right(rt::FIELD("DESCRICAO").text());
  r.preco = rt::FIELD("PRECO").num();
  r.qtd = rt::FIELD("QTD").num();
  r.data = rt::FIELD("DATA").date();
  r.deleted = rt::DELETED();
  return r;
}

std::string describe(const Record& r) {
  char buf[200];
  // A description too long for the buffer is cut, not overrun. The string from date_to_dbf lives
  // until the end of this statement, so its c_str() is still valid during the call.
  std::snprintf(buf, sizeof buf, "{%g \"%s\" %.2f %g %s%s}", r.cod, r.descricao.c_str(), r.preco, r.qtd,
                r.data.empty() ? "-" : rt::date_to_dbf(r.data).c_str(), r.deleted ? " removed" : "");
  return buf;
}

std::string describe(const std::vector<Record>& rs) {
  std::string out = "[";
  for (const Record& r : rs) out += (out.size() > 1 ? " " : "") + describe(r);
  return out + "]";
}

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives an empty string, which examine_table then reports as
  // shorter than its header.
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<Record> dbfread_records(const std::filesystem::path& file, std::string& problem) {
  testsupport::DbfreadView view = testsupport::dbfread(file);
  if (!view.error.empty()) {
    problem = view.error;
    return {};
  }
  std::vector<Record> records;
  for (const testsupport::DbfreadRecord& read : view.records) {
    Record r;
    r.deleted = read.deleted;
    r.cod = read.number("COD");
    r.descricao = trim_right(read.text("DESCRICAO"));
    r.preco = read.number("PRECO");
    r.qtd = read.number("QTD");
    // The length test below tells a date from None: "2024-05-10" becomes "20240510", and anything
    // not ten characters long leaves the date empty.
    std::string date = read.value("DATA");  // YYYY-MM-DD, or None
    if (date.size() == 10)
      r.data = rt::date_from_dbf(date.substr(0, 4) + date.substr(5, 2) + date.substr(8, 2));
    records.push_back(r);
  }
  return records;
}

TableState examine_table(const std::filesystem::path& file) {
  TableState st;
  std::string bytes = read_bytes(file);
  st.length = bytes.size();
  // Only the first problem is kept, so the checks run from the most basic to the most derived and
  // later ones do not hide the cause.
  auto fail = [&](std::string why) {
    if (st.problem.empty()) st.problem = std::move(why);
  };
  // Returning here keeps the unsigned subtractions below from wrapping and the header bytes from
  // being read past the end.
  if (bytes.size() < kHeaderLength) {
    fail("the file is shorter than its header: " + std::to_string(bytes.size()) + " bytes");
    return st;
  }
  // Records are 45 bytes, so three records and the end mark make 136 bytes after the header, and
  // 136 % 45 = 1. A remainder of 0 is whole records without the mark; any other is a torn record.
  uint64_t tail = (bytes.size() - kHeaderLength) % kRecordLength;
  st.end_mark = tail == 1 && bytes.back() == '\x1a';
  if (tail != 0 && !st.end_mark)
    fail("a record is half-written: the file is " + std::to_string(bytes.size()) + " bytes");
  if (bytes[0] != '\x03') fail("the version byte is gone");
  // The count is stored low byte first, so it is built from byte 7 down to byte 4: EE 03 00 00
  // gives 1006. Without the unsigned cast, a byte of 80 hex or more could be sign-extended and
  // spoil the higher bits.
  for (int i = 3; i >= 0; --i)
    st.header_count = (st.header_count << 8) | static_cast<unsigned char>(bytes[4 + static_cast<size_t>(i)]);

  std::string problem;
  st.records = driver_records(file, problem);
  if (!problem.empty()) fail(problem);
  uint64_t whole = (bytes.size() - kHeaderLength) / kRecordLength;
  if (problem.empty() && st.records.size() != whole)
    fail("the driver read " + std::to_string(st.records.size()) + " records of " + std::to_string(whole));

  std::vector<Record> third = dbfread_records(file, problem);
  // Both readers set problem only on an error, so one left by the driver is still here: a failure
  // of either reader ends the examination before the comparison and the header readers.
  if (!problem.empty()) {
    fail(problem);
    return st;
  }
  // The reader lists live records first, then removed ones, each in file order.
  std::vector<Record> ordered;
  // With the second of three records removed, the order becomes 1, 3, 2.
  for (bool deleted : {false, true})
    for (const Record& r : st.records)
      if (r.deleted == deleted) ordered.push_back(r);
  if (third != ordered) fail("driver and dbfread disagree: " + describe(ordered) + " vs " + describe(third));

  int status = 0;
  std::string counts =
      testsupport::run_command("/usr/bin/python3 " + std::string(PEDIDO_SOURCE_DIR) +
                                   "/tests/support/header_counts.py '" + file.string() + "' 2>&1",
                               &status);
  std::istringstream lines(counts);
  int readers = 0;
  // Each line is a reader's name and then its count. The count is compared as text, so a reader
  // that prints something other than a number shows up as a mismatch.
  for (std::string reader, count; lines >> reader && std::getline(lines, count); ++readers) {
    count = trim(count);
    st.header_readers += (st.header_readers.empty() ? "" : ", ") + reader + " " + count;
    if (count != std::to_string(st.header_count))
      fail(reader + " takes " + count + " records from a header that says " +
           std::to_string(st.header_count));
  }
  if (status != 0 || readers != 3) fail("the header readers did not run: " + counts);
  return st;
}

void write_table(const std::filesystem::path& file, const std::vector<Record>& records) {
  std::string bytes = read_bytes(testsupport::shipped_table());
  // Keeps the shipped table's field definitions and drops its records; only the count is then
  // overwritten, low byte first as examine_table reads it.
  bytes.resize(kHeaderLength);
  uint32_t n = static_cast<uint32_t>(records.size());
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  for (const Record& r : records) {
    std::string rec(1, r.deleted ? '*' : ' ');
    auto number = [](double v, int width, int decimals) {
      std::optional<std::string> t = rt::number_text(v, width, decimals);
      return t ? *t : std::string(static_cast<size_t>(width), '*');
    };
    rec += number(r.cod, 4, 0);
    std::string d = r.descricao.substr(0, 20);
    rec += d + std::string(20 - d.size(), ' ');
    rec += number(r.preco, 9, 2);
    rec += number(r.qtd, 3, 0);
    rec += rt::date_to_dbf(r.data);
    // The widths add up as 1 + 4 + 20 + 9 + 3 + 8 = 45. A field of any other width would shift
    // everything after it.
    if (rec.size() != kRecordLength) throw std::logic_error("write_table: bad record " + describe(r));
    bytes += rec;
  }
  bytes += '\x1a';
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Answer type(e2e::PtySession& s, std::string_view keys, int timeout_ms) {
  try {
    s.send(keys);
  } catch (const std::runtime_error&) {
    // A failed send may just mean the program has ended, so it gets a second to exit before it
    // counts as silent.
    return s.wait_exit(1000) ? Answer::kEnded : Answer::kSilent;
  }
  if (s.wait_ready(timeout_ms)) return Answer::kShown;
  return s.wait_exit(0) ? Answer::kEnded : Answer::kSilent;
}

std::unique_ptr<e2e::PtySession> start_program(const Launch& how) {
  e2e::Options o;
  o.argv = how.wrapper;
  // The wrapper's words come first and the program is its last argument; with no wrapper the
  // program is started directly.
  o.argv.push_back(PEDIDO_PROGRAM);
  o.cwd = how.dir.string();
  o.rows = how.rows;
  o.cols = how.cols;
  for (const auto& [k, v] : how.env) o.env[k] = v;
  auto s = std::make_unique<e2e::PtySession>(o);
  if (how.wait_for_form) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    // Running out of patience is not an error here, and a program that exits early is returned as
    // it is, so callers check the screen themselves.
    while (!s->find_text(kEntryMessage) &&
           Clock::now() - start < std::chrono::milliseconds(e2e::PtySession::kPatience)) {
      s->pump(10);
      if (s->wait_exit(0)) return s;
    }
    s->wait_ready();
  }
  return s;
}

std::unique_ptr<e2e::PtySession> start_program(const std::filesystem::path& dir) {
  Launch how;
  how.dir = dir;
  return start_program(how);
}

std::vector<Record> grid_items(const e2e::PtySession& s) {
  std::vector<Record> out;
  const std::string bar = "\xE2\x94\x82";  // │
  // Rows 5 to 18 give at most 14 items; a shorter terminal ends the loop sooner.
  for (int row = 5; row <= 18 && row < s.rows(); ++row) {
    std::string text = s.row_text(row);
    std::vector<std::string> cells;
    for (size_t at = 0;;) {
      size_t next = text.find(bar, at);
      cells.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
      if (next == std::string::npos) break;
      at = next + bar.size();
    }
    // The date is read from cells[5], so a row with fewer than six cells, or with a blank first
    // one, is not an item.
    if (cells.size() < 6 || trim(cells[0]).empty()) continue;
    // Drops blanks and thousands commas, so "1,234.50" gives 1234.5; a blank cell gives 0.
    auto number = [](std::string t) {
      std::string digits;
      for (char c : t)
        if (c != ',' && c != ' ') digits += c;
      return digits.empty() ? 0.0 : std::stod(digits);
    };
    Record r;
    r.cod = number(cells[0]);
    r.descricao = trim(cells[1]);
    r.preco = number(cells[2]);
    r.qtd = number(cells[3]);
    std::string date = trim(cells[5]);  // MM/DD/YYYY
    // Reorders the parts for date_from_dbf: "05/10/2024" becomes "20240510".
    if (date.size() == 10)
      r.data = rt::date_from_dbf(date.substr(6, 4) + date.substr(0, 2) + date.substr(3, 2));
    out.push_back(r);
  }
  return out;
}

}  // namespace rel
