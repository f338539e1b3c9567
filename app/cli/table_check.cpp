// The check reads the records in large blocks, so a table of millions of
// records is checked at the speed of the disk.
#include "app/cli/table_check.h"

#include <algorithm>
#include <memory>

#include "app/export/field_text.h"
#include "app/export/items.h"
#include "runtime/table/table.h"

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
  rt::dbf::Layout layout = rt::dbf::decode_layout(check.header, region);
  if (size_errno != 0 || r.error != 0 || layout.status != rt::dbf::LayoutStatus::kOk) {
    check.fatal = exports::error_line(rt::Error::read(name, size_errno != 0 ? size_errno : r.error));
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
        check.findings.push_back(where + "removal flag '" + exports::shown({record, 1}) +
                                 "' is neither blank nor '*'");
      for (size_t f = 0; f < layout.fields.size(); ++f) {
        const rt::FieldInfo& field = layout.fields[f];
        std::string_view text(record + layout.offsets[f], static_cast<size_t>(field.width));
        if (std::string problem = exports::field_problem(field, text); !problem.empty())
          check.findings.push_back(where + exports::shown(field.name) + " " + problem);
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
