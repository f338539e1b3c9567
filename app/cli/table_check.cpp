// The check reads the records in large blocks, so a table of millions of
// records is checked at the speed of the disk, in the memory of one block.
#include "app/cli/table_check.h"

#include <algorithm>
#include <memory>
#include <vector>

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
  uint64_t size(int& error) override { return file_.size(error); }
  int truncate(uint64_t length) override { return file_.truncate(length); }
  int sync() override { return file_.sync(); }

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

// The kinds of findings that a damaged file can hold once per record; each
// field has its own of each.
enum Kind : int64_t { kRemovalFlag, kNotANumber, kNotADate, kExportNumber, kExportText };
int64_t kind_of(Kind kind, size_t field) { return kind * 65536 + static_cast<int64_t>(field); }

// What the check of the records needs to know of the table.
struct Layout {
  std::vector<rt::FieldInfo> fields;
  std::vector<uint32_t> offsets;
  bool items = false;  // the five fields an export reads are there
  exports::ItemFields item_fields;
  rt::CodePage page = rt::CodePage::k437;
};

// The driver's own open decides whether this is a table at all, so the
// reasons are the editor's, and how many records it holds; the exports' own
// search for their fields decides whether they can write the order.
bool open_as_the_driver_does(rt::File& file, const std::string& name, TableCheck& check, Layout& layout,
                             Findings& findings) {
  rt::Table::Opened t = rt::Table::open(std::make_unique<BorrowedFile>(file), name, true, false, false);
  if (!t.table) {
    check.fatal = exports::error_line(t.error);
    return false;
  }
  check.records = t.table->lastrec();
  std::string problem = exports::find_item_fields(*t.table, layout.item_fields);
  layout.items = problem.empty();
  if (!layout.items) findings.add(name + ": " + problem);
  return true;
}

bool read_header(rt::File& file, const std::string& name, TableCheck& check, Layout& layout) {
  int size_errno = 0;
  check.file_size = file.size(size_errno);
  char head[rt::dbf::kHeaderSize];
  std::string region;
  rt::IoResult r = file.read_at(0, head, sizeof head);
  if (size_errno == 0 && r.error == 0 && r.bytes == sizeof head) {
    check.header = rt::dbf::decode_header(head);
    region.resize(check.header.header_length);
    r = file.read_at(0, region.data(), region.size());
  }
  rt::dbf::Layout decoded = rt::dbf::decode_layout(check.header, region);
  if (size_errno != 0 || r.error != 0 || decoded.status != rt::dbf::LayoutStatus::kOk) {
    check.fatal = exports::error_line(rt::Error::read(name, size_errno != 0 ? size_errno : r.error));
    return false;
  }
  layout.fields = std::move(decoded.fields);
  layout.offsets = std::move(decoded.offsets);
  return true;
}

// Where the records end and the end mark belongs, and whether the header's count says so.
void locate_the_end(rt::File& file, TableCheck& check, Findings& findings) {
  const uint64_t header_length = check.header.header_length;
  const uint64_t record_length = check.header.record_length;
  const uint64_t records_end = header_length + static_cast<uint64_t>(check.records) * record_length;
  check.end_mark_offset = records_end;
  if (check.records > 0 && check.file_size >= records_end + record_length) {
    char flag = 0;
    rt::IoResult r = file.read_at(records_end - record_length, &flag, 1);
    check.spare_record = r.bytes == 1 && (flag == rt::dbf::kEndMark || flag == '\0');
  }
  if (check.spare_record) check.end_mark_offset += record_length;
  if (check.header.record_count != check.records) {
    check.count_stale = true;
    findings.add("header: record count " + std::to_string(check.header.record_count) +
                 ", but the file holds " + plural(check.records, "whole record"));
  }
}

// What an export would stop at in this record.
void check_export(const char* record, const std::string& where, const Layout& layout, Findings& findings) {
  const exports::ItemFields& f = layout.item_fields;
  auto number = [&](int position) {
    const size_t i = static_cast<size_t>(position - 1);
    const rt::FieldInfo& field = layout.fields[i];
    return exports::NumberText{
        field.name, {record + layout.offsets[i], static_cast<size_t>(field.width)}, field.decimals};
  };
  exports::Item item;
  if (std::string problem = exports::exact_item_numbers(number(f.cod), number(f.preco), number(f.qtd), item);
      !problem.empty()) {
    findings.add(
        kind_of(kExportNumber, 0), [&] { return where + problem; },
        [] { return std::string("records with a number wider than an export can carry"); });
  }
  const size_t d = static_cast<size_t>(f.descricao - 1);
  const size_t width = static_cast<size_t>(layout.fields[d].width);
  // A code page's character takes at most three bytes of UTF-8.
  if (width * 3 <= exports::kCellTextBytes) return;
  std::string_view text(record + layout.offsets[d], width);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  if (std::string problem = exports::description_problem(rt::code_page_to_utf8(layout.page, text));
      !problem.empty()) {
    findings.add(
        kind_of(kExportText, d), [&] { return where + problem; },
        [] { return std::string("records whose DESCRICAO is longer than a worksheet cell holds"); });
  }
}

void check_record(const char* record, int64_t number, const Layout& layout, TableCheck& check,
                  Findings& findings) {
  const std::string where = "record " + std::to_string(number) + ": ";
  if (record[0] != rt::dbf::kMarked) ++check.live;
  if (record[0] != rt::dbf::kLive && record[0] != rt::dbf::kMarked) {
    findings.add(
        kind_of(kRemovalFlag, 0),
        [&] {
          return where + "removal flag '" + shown({record, 1}) + "' is neither blank nor '*'";
        },
        [] { return std::string("records whose removal flag is neither blank nor '*'"); });
  }
  for (size_t f = 0; f < layout.fields.size(); ++f) {
    const rt::FieldInfo& field = layout.fields[f];
    std::string_view text(record + layout.offsets[f], static_cast<size_t>(field.width));
    if (field.type == rt::FieldType::Numeric && !written_number(text, field.decimals)) {
      findings.add(
          kind_of(kNotANumber, f),
          [&] { return where + shown(field.name) + " holds '" + shown(text) + "', not a number as written"; },
          [&] { return "records whose " + shown(field.name) + " is not a number as written"; });
    } else if (field.type == rt::FieldType::Date && !written_date(text)) {
      findings.add(
          kind_of(kNotADate, f),
          [&] { return where + shown(field.name) + " holds '" + shown(text) + "', not a date"; },
          [&] { return "records whose " + shown(field.name) + " is not a date"; });
    }
  }
  if (layout.items && record[0] != rt::dbf::kMarked) check_export(record, where, layout, findings);
}

// Reads the records a block at a time; false when a read failed.
bool check_records(rt::File& file, const std::string& name, const Layout& layout, TableCheck& check,
                   Findings& findings) {
  const uint64_t header_length = check.header.header_length;
  const uint64_t record_length = check.header.record_length;
  const int64_t per_block = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / record_length));
  std::vector<char> block;
  for (int64_t first = 1; first <= check.records; first += per_block) {
    const int64_t n = std::min(per_block, check.records - first + 1);
    block.resize(static_cast<size_t>(n) * record_length);
    rt::IoResult r = file.read_at(header_length + static_cast<uint64_t>(first - 1) * record_length,
                                  block.data(), block.size());
    if (r.error != 0 || r.bytes < block.size()) {
      check.fatal = exports::error_line(rt::Error::read(name, r.error));
      return false;
    }
    for (int64_t k = 0; k < n; ++k)
      check_record(block.data() + static_cast<size_t>(k) * record_length, first + k, layout, check, findings);
  }
  findings.finish_kinds();
  return true;
}

// What follows the last record: the end mark alone, or what a failed write left.
void check_end(rt::File& file, TableCheck& check, Findings& findings) {
  if (check.spare_record) {
    const uint64_t record_length = check.header.record_length;
    findings.add("offset " + std::to_string(check.end_mark_offset - record_length) + ": " +
                 plural(static_cast<int64_t>(record_length), "byte") +
                 " the driver counts as no record, kept so that record " + std::to_string(check.records) +
                 " still counts");
  }
  const uint64_t tail = check.file_size - std::min(check.file_size, check.end_mark_offset);
  char first_tail_byte = 0;
  if (tail > 0) file.read_at(check.end_mark_offset, &first_tail_byte, 1);
  const std::string at = "offset " + std::to_string(check.end_mark_offset) + ": ";
  if (tail == 0) {
    check.end = TableCheck::End::kNoEndMark;
    findings.add(at + "no end mark after the last record");
  } else if (first_tail_byte != rt::dbf::kEndMark) {
    check.end = TableCheck::End::kPartialRecord;
    findings.add(at + "a partial record of " + plural(static_cast<int64_t>(tail), "byte") +
                 " where the end mark belongs");
  } else if (tail > 1) {
    check.end = TableCheck::End::kBytesAfterEndMark;
    findings.add(at + plural(static_cast<int64_t>(tail - 1), "byte") + " after the end mark");
  }
}

}  // namespace

void Findings::finish_kinds() {
  for (auto& [kind, held] : held_) {
    if (held.back > 0 && print_) print_("and " + std::to_string(held.back) + " more " + held.name);
  }
  held_.clear();
}

TableCheck check_table(rt::File& file, const std::string& name, rt::CodePage page, Findings& findings) {
  TableCheck check;
  Layout layout;
  layout.page = page;
  if (!open_as_the_driver_does(file, name, check, layout, findings) ||
      !read_header(file, name, check, layout))
    return check;
  check.readable = true;
  locate_the_end(file, check, findings);
  if (!check_records(file, name, layout, check, findings)) {
    check.readable = false;
    return check;
  }
  check_end(file, check, findings);
  check.problems = findings.count();
  return check;
}

std::string check_summary(const TableCheck& check, const std::string& name) {
  return name + ": " + plural(check.records, "record") + ", " + std::to_string(check.live) + " live, " +
         plural(check.problems, "problem");
}

}  // namespace pedido::cli
