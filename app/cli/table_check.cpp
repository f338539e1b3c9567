// The check reads the records in large blocks, so a table of millions of
// records is checked at the speed of the disk.
#include "app/cli/table_check.h"

#include <algorithm>
#include <memory>

#include "app/export/items.h"
#include "runtime/table/table.h"
#include "runtime/text/date.h"

namespace pedido::cli {

namespace {

constexpr size_t kBlockBytes = size_t{1} << 20;

// The caller's file lent to the table driver, which closes only this wrapper.
class BorrowedFile : public rt::File {
 public:
  explicit BorrowedFile(rt::File& file) : file_(file) {}
  rt::IoResult read_at(uint64_t offset, char* data, size_t size) override {
    return file_.read_at(offset, data, size);
  }
  rt::IoResult write_at(uint64_t offset, const char* data, size_t size) override {
    return file_.write_at(offset, data, size);
  }
  rt::IoResult size() override { return file_.size(); }
  rt::IoResult truncate(uint64_t length) override { return file_.truncate(length); }
  rt::IoResult sync() override { return file_.sync(); }

 private:
  rt::File& file_;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// The text of a numeric field exactly as the driver writes it: blanks (a new
// record), asterisks (a value that did not fit), or the number right-aligned
// with a minus before a non-zero value, no leading zeros and the field's decimals.
bool written_number(std::string_view text, int decimals) {
  if (text.find_first_not_of(' ') == std::string_view::npos) return true;
  if (text.find_first_not_of('*') == std::string_view::npos) return true;
  size_t i = text.find_first_not_of(' ');
  bool negative = text[i] == '-';
  if (negative) ++i;
  size_t integer_start = i;
  while (i < text.size() && digit(text[i])) ++i;
  size_t integer_digits = i - integer_start;
  if (integer_digits == 0 || (integer_digits > 1 && text[integer_start] == '0')) return false;
  if (decimals > 0) {
    if (i >= text.size() || text[i] != '.') return false;
    size_t fraction_start = ++i;
    while (i < text.size() && digit(text[i])) ++i;
    if (i - fraction_start != static_cast<size_t>(decimals)) return false;
  }
  if (i != text.size()) return false;
  return !negative || text.substr(integer_start).find_first_not_of("0.") != std::string_view::npos;
}

// Eight blanks (the empty date) or YYYYMMDD of a real day.
bool written_date(std::string_view text) {
  if (text == "        ") return true;
  rt::Date d = rt::date_from_dbf(text);
  return !d.empty() && rt::date_to_dbf(d) == text;
}

// `bytes` with what is not printable ASCII as \xNN, for a finding's line.
std::string shown(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string plural(int64_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

TableCheck check_table(rt::File& file, const std::string& name) {
  TableCheck check;
  {
    // The driver's own open decides whether this is a table at all, so the
    // reasons are the editor's, and how many records it holds: the whole ones,
    // but for a last one that begins with the end mark or a zero byte (what a
    // power cut leaves of an added record), which is no record.
    rt::Table::Opened t = rt::Table::open(std::make_unique<BorrowedFile>(file), name, true, false, false);
    if (!t.table) {
      check.fatal = exports::error_line(t.error);
      return check;
    }
    check.records = t.table->lastrec();
  }
  const rt::IoResult length = file.size();
  check.file_size = length.bytes;
  char head[rt::dbf::kHeaderSize];
  std::string region;
  rt::IoResult r = file.read_at(0, head, sizeof head);
  if (length.error == 0 && r.error == 0 && r.bytes == sizeof head) {
    check.header = rt::dbf::decode_header(head);
    region.resize(check.header.header_length);
    r = file.read_at(0, region.data(), region.size());
  }
  rt::dbf::Layout layout = rt::dbf::decode_layout(check.header, region);
  if (length.error != 0 || r.error != 0 || layout.status != rt::dbf::LayoutStatus::kOk) {
    check.fatal = exports::error_line(rt::Error::read(name, length.error != 0 ? length.error : r.error));
    return check;
  }
  check.readable = true;

  const uint64_t header_length = check.header.header_length;
  const uint64_t record_length = check.header.record_length;
  check.end_mark_offset = header_length + static_cast<uint64_t>(check.records) * record_length;
  if (check.header.record_count != check.records) {
    check.count_stale = true;
    check.findings.push_back("header: record count " + std::to_string(check.header.record_count) +
                             ", but the file holds " + plural(check.records, "whole record"));
  }

  const int64_t per_block = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / record_length));
  std::vector<char> block;
  for (int64_t first = 1; first <= check.records; first += per_block) {
    const int64_t n = std::min(per_block, check.records - first + 1);
    block.resize(static_cast<size_t>(n) * record_length);
    r = file.read_at(header_length + static_cast<uint64_t>(first - 1) * record_length, block.data(),
                     block.size());
    if (r.error != 0 || r.bytes < block.size()) {
      check.readable = false;
      check.fatal = exports::error_line(rt::Error::read(name, r.error));
      return check;
    }
    for (int64_t k = 0; k < n; ++k) {
      const char* record = block.data() + static_cast<size_t>(k) * record_length;
      const std::string where = "record " + std::to_string(first + k) + ": ";
      if (record[0] != rt::dbf::kMarked) ++check.live;
      if (record[0] != rt::dbf::kLive && record[0] != rt::dbf::kMarked)
        check.findings.push_back(where + "removal flag '" + shown({record, 1}) +
                                 "' is neither blank nor '*'");
      for (size_t f = 0; f < layout.fields.size(); ++f) {
        const rt::FieldInfo& field = layout.fields[f];
        std::string_view text(record + layout.offsets[f], static_cast<size_t>(field.width));
        if (field.type == rt::FieldType::Numeric && !written_number(text, field.decimals)) {
          check.findings.push_back(where + shown(field.name) + " holds '" + shown(text) +
                                   "', not a number as written");
        } else if (field.type == rt::FieldType::Date && !written_date(text)) {
          check.findings.push_back(where + shown(field.name) + " holds '" + shown(text) + "', not a date");
        }
      }
    }
  }

  const uint64_t tail = check.file_size - check.end_mark_offset;
  char first_tail_byte = 0;
  if (tail > 0) file.read_at(check.end_mark_offset, &first_tail_byte, 1);
  const std::string at = "offset " + std::to_string(check.end_mark_offset) + ": ";
  if (tail == 0) {
    check.end = TableCheck::End::kNoEndMark;
    check.findings.push_back(at + "no end mark after the last record");
  } else if (first_tail_byte != rt::dbf::kEndMark) {
    check.end = TableCheck::End::kPartialRecord;
    check.findings.push_back(at + "a partial record of " + plural(static_cast<int64_t>(tail), "byte") +
                             " where the end mark belongs");
  } else if (tail > 1) {
    check.end = TableCheck::End::kBytesAfterEndMark;
    check.findings.push_back(at + plural(static_cast<int64_t>(tail - 1), "byte") + " after the end mark");
  }
  return check;
}

std::string check_summary(const TableCheck& check, const std::string& name) {
  return name + ": " + plural(check.records, "record") + ", " + std::to_string(check.live) + " live, " +
         plural(static_cast<int64_t>(check.findings.size()), "problem");
}

}  // namespace pedido::cli
