// The check reads the records in large blocks, so a table of millions of
// records is checked at the speed of the disk.
#include "app/cli/table_check.h"

#include <algorithm>
#include <memory>

#include "app/export/field_text.h"
#include "app/export/items.h"
#include "app/i18n.h"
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
  rt::IoResult size() override { return file_.size(); }
  rt::IoResult truncate(uint64_t length) override { return file_.truncate(length); }
  rt::IoResult sync() override { return file_.sync(); }

 private:
  rt::File& file_;
};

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
    check.findings.push_back(
        text_format(ngettext("header: record count %u, but the file holds %lld whole record",
                             "header: record count %u, but the file holds %lld whole records",
                             static_cast<unsigned long>(check.records)),
                    check.header.record_count, static_cast<long long>(check.records)));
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
      const auto number = static_cast<long long>(first + k);
      if (record[0] != rt::dbf::kMarked) ++check.live;
      if (record[0] != rt::dbf::kLive && record[0] != rt::dbf::kMarked)
        check.findings.push_back(text_format(_("record %lld: removal flag '%s' is neither blank nor '*'"),
                                             number, exports::shown({record, 1}).c_str()));
      for (size_t f = 0; f < layout.fields.size(); ++f) {
        const rt::FieldInfo& field = layout.fields[f];
        std::string_view text(record + layout.offsets[f], static_cast<size_t>(field.width));
        if (std::string problem = exports::field_problem(field, text); !problem.empty())
          check.findings.push_back(text_format(_("record %lld: %s %s"), number,
                                               exports::shown(field.name).c_str(), problem.c_str()));
      }
    }
  }

  const uint64_t tail = check.file_size - check.end_mark_offset;
  char first_tail_byte = 0;
  if (tail > 0) file.read_at(check.end_mark_offset, &first_tail_byte, 1);
  const auto offset = static_cast<unsigned long long>(check.end_mark_offset);
  if (tail == 0) {
    check.end = TableCheck::End::kNoEndMark;
    check.findings.push_back(text_format(_("offset %llu: no end mark after the last record"), offset));
  } else if (first_tail_byte != rt::dbf::kEndMark) {
    check.end = TableCheck::End::kPartialRecord;
    check.findings.push_back(
        text_format(ngettext("offset %llu: a partial record of %llu byte where the end mark belongs",
                             "offset %llu: a partial record of %llu bytes where the end mark belongs", tail),
                    offset, static_cast<unsigned long long>(tail)));
  } else if (tail > 1) {
    check.end = TableCheck::End::kBytesAfterEndMark;
    check.findings.push_back(text_format(ngettext("offset %llu: %llu byte after the end mark",
                                                  "offset %llu: %llu bytes after the end mark", tail - 1),
                                         offset, static_cast<unsigned long long>(tail - 1)));
  }
  return check;
}

std::string check_summary(const TableCheck& check, const std::string& name) {
  const auto records = static_cast<long long>(check.records);
  const auto live = static_cast<long long>(check.live);
  const auto problems = static_cast<long long>(check.findings.size());
  // TRANSLATORS: the last line of --check and --repair, "ITENS.dbf: 5 records, 4 live, 2 problems";
  // the three parts follow.
  return text_format(
      _("%s: %s, %s, %s"), name.c_str(),
      text_format(ngettext("%lld record", "%lld records", static_cast<unsigned long>(records)), records)
          .c_str(),
      // TRANSLATORS: records not marked for removal.
      text_format(ngettext("%lld live", "%lld live", static_cast<unsigned long>(live)), live).c_str(),
      text_format(ngettext("%lld problem", "%lld problems", static_cast<unsigned long>(problems)), problems)
          .c_str());
}

}  // namespace pedido::cli
