// The check reads the records in large blocks, so a table of millions of
// records is checked at the speed of the disk, in the memory of one block.
#include "app/cli/table_check.h"

#include <algorithm>
#include <memory>
#include <vector>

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
  // Not owned: the caller's file must outlive the driver's table that holds this wrapper.
  rt::File& file_;
};

// The kinds of findings that a damaged file can hold once per record; each
// field has its own of each.
enum Kind : int64_t { kRemovalFlag, kNotANumber, kDidNotFit, kNotADate, kExportNumber, kExportText };
// Packs kind and field index into one key for Findings, distinct as long as the index stays below
// 65536: kNotADate (3) in the field at index 2 gives 3 * 65536 + 2 = 196610. As the keys are
// sorted, the closing lines come out by kind, then by field.
int64_t kind_of(Kind kind, size_t field) { return kind * 65536 + static_cast<int64_t>(field); }

// What the check of the records needs to know of the table.
struct Layout {
  std::vector<rt::FieldInfo> fields;
  // Counted from the start of a record, whose byte 0 is the removal flag; same index as `fields`.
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
  // The driver's table lives only in this function. The record count and the field positions are
  // copied out of it, and the later steps read the file directly.
  rt::Table::Opened t = rt::Table::open(std::make_unique<BorrowedFile>(file), name, true, false, false);
  if (!t.table) {
    check.fatal = exports::error_line(t.error);
    return false;
  }
  check.records = t.table->lastrec();
  std::string problem = exports::find_item_fields(*t.table, layout.item_fields);
  layout.items = problem.empty();
  // Missing export fields are a finding, not a fatal error: the records are still checked, but
  // check_record then leaves out check_export.
  if (!layout.items) findings.add(name + ": " + problem);
  return true;
}

// Decodes the header from the file itself, since the later steps need the raw header, the field
// offsets and the file size. The first read gives the header length, the second fetches that many
// bytes from offset 0, so the region includes the fixed header again. If the first read fails or
// comes short, the region stays empty and the result is judged below.
bool read_header(rt::File& file, const std::string& name, TableCheck& check, Layout& layout) {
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
  rt::dbf::Layout decoded = rt::dbf::decode_layout(check.header, region);
  if (length.error != 0 || r.error != 0 || decoded.status != rt::dbf::LayoutStatus::kOk) {
    check.fatal = exports::error_line(rt::Error::read(name, length.error != 0 ? length.error : r.error));
    return false;
  }
  layout.fields = std::move(decoded.fields);
  layout.offsets = std::move(decoded.offsets);
  return true;
}

// Where the records end and the end mark belongs, and whether the header's count says so.
void locate_the_end(rt::File& file, TableCheck& check, Findings& findings) {
  // Needs the driver's record count and the decoded header, so it runs after both. With a header
  // of 200 bytes, records of 50 and 4 records, the records end at 400, which is where the end mark
  // belongs.
  const uint64_t header_length = check.header.header_length;
  const uint64_t record_length = check.header.record_length;
  const uint64_t records_end = header_length + static_cast<uint64_t>(check.records) * record_length;
  check.end_mark_offset = records_end;
  // With no records there is no last flag to look at, and the offset below would fall inside the
  // header. A spare record also needs a whole further record in the file: in the example, at least
  // 450 bytes.
  if (check.records > 0 && check.file_size >= records_end + record_length) {
    char flag = 0;
    rt::IoResult r = file.read_at(records_end - record_length, &flag, 1);
    // In the example this looks at the flag at offset 350. If it is the end mark or a zero byte,
    // record 4 counts only because another follows it, and the end mark moves from 400 to 450. A
    // failed read leaves the spare record unset.
    check.spare_record = r.bytes == 1 && (flag == rt::dbf::kEndMark || flag == '\0');
  }
  if (check.spare_record) check.end_mark_offset += record_length;
  if (check.header.record_count != check.records) {
    check.count_stale = true;
    findings.add(text_format(ngettext("header: record count %u, but the file holds %lld whole record",
                                      "header: record count %u, but the file holds %lld whole records",
                                      static_cast<unsigned long>(check.records)),
                             check.header.record_count, static_cast<long long>(check.records)));
  }
}

// What an export would stop at in this record.
void check_export(const char* record, long long number, const Layout& layout, Findings& findings) {
  const exports::ItemFields& f = layout.item_fields;
  // ItemFields holds positions counted from 1, while the layout's vectors count from 0. The text
  // is a view into the caller's block, valid only while that block is.
  auto text = [&](int position) {
    const size_t i = static_cast<size_t>(position - 1);
    const rt::FieldInfo& field = layout.fields[i];
    return exports::NumberText{
        field.name, {record + layout.offsets[i], static_cast<size_t>(field.width)}, field.decimals};
  };
  exports::Item item;
  // The converted numbers in `item` are not used; only the message matters. One message covers the
  // three numbers, so a record adds at most one finding here, and all of them share one kind
  // whichever field is at fault.
  if (std::string problem = exports::exact_item_numbers(text(f.cod), text(f.preco), text(f.qtd), item);
      !problem.empty()) {
    findings.add(
        kind_of(kExportNumber, 0), [&] { return text_format(_("record %lld: %s"), number, problem.c_str()); },
        [](int64_t more) {
          return text_format(ngettext("and %lld more record with a number an export cannot carry",
                                      "and %lld more records with a number an export cannot carry",
                                      static_cast<unsigned long>(more)),
                             static_cast<long long>(more));
        });
  }
  const size_t d = static_cast<size_t>(f.descricao - 1);
  const size_t width = static_cast<size_t>(layout.fields[d].width);
  // A code page's character takes at most three bytes of UTF-8.
  if (width * 3 <= exports::kCellTextBytes) return;
  std::string_view description(record + layout.offsets[d], width);
  // The padding is dropped before measuring, so a wide field with a short text is no finding.
  while (!description.empty() && (description.back() == ' ' || description.back() == '\0'))
    description.remove_suffix(1);
  if (std::string problem = exports::description_problem(rt::code_page_to_utf8(layout.page, description));
      !problem.empty()) {
    findings.add(
        kind_of(kExportText, d), [&] { return text_format(_("record %lld: %s"), number, problem.c_str()); },
        [](int64_t more) {
          return text_format(
              ngettext("and %lld more record whose DESCRICAO is longer than a worksheet cell holds",
                       "and %lld more records whose DESCRICAO is longer than a worksheet cell holds",
                       static_cast<unsigned long>(more)),
              static_cast<long long>(more));
        });
  }
}

// The line that says how many findings of a field's fault were held back.
std::string more_of(exports::FieldFault fault, const std::string& field, int64_t more) {
  // ngettext chooses the plural form by an unsigned long, while the text itself prints the full
  // 64-bit number. The last branch serves the remaining fault, as check_record does not come here
  // with kNone.
  const auto n = static_cast<unsigned long>(more);
  const char* format = fault == exports::FieldFault::kDidNotFit
                           ? ngettext("and %lld more record whose %s holds a value that did not fit",
                                      "and %lld more records whose %s holds a value that did not fit", n)
                       : fault == exports::FieldFault::kNotADate
                           ? ngettext("and %lld more record whose %s is not a date",
                                      "and %lld more records whose %s is not a date", n)
                           : ngettext("and %lld more record whose %s is not a number as written",
                                      "and %lld more records whose %s is not a number as written", n);
  return text_format(format, static_cast<long long>(more), field.c_str());
}

void check_record(const char* record, int64_t record_number, const Layout& layout, TableCheck& check,
                  Findings& findings) {
  const auto number = static_cast<long long>(record_number);
  // Whatever is not marked for removal counts as live, so a record with a damaged flag is both
  // live and a finding.
  if (record[0] != rt::dbf::kMarked) ++check.live;
  if (record[0] != rt::dbf::kLive && record[0] != rt::dbf::kMarked) {
    findings.add(
        kind_of(kRemovalFlag, 0),
        [&] {
          return text_format(_("record %lld: removal flag '%s' is neither blank nor '*'"), number,
                             exports::shown({record, 1}).c_str());
        },
        [](int64_t more) {
          return text_format(ngettext("and %lld more record whose removal flag is neither blank nor '*'",
                                      "and %lld more records whose removal flag is neither blank nor '*'",
                                      static_cast<unsigned long>(more)),
                             static_cast<long long>(more));
        });
  }
  // A field the exports read that is already reported is not reported again
  // for what they would make of it.
  bool item_field_damaged = false;
  const exports::ItemFields& item = layout.item_fields;
  // Records marked for removal have their fields checked too; only the export check below passes
  // them over.
  for (size_t f = 0; f < layout.fields.size(); ++f) {
    const rt::FieldInfo& field = layout.fields[f];
    std::string_view text(record + layout.offsets[f], static_cast<size_t>(field.width));
    const exports::FieldFault fault = exports::field_fault(field, text);
    if (fault == exports::FieldFault::kNone) continue;
    // Counted from 1, to compare with the positions in ItemFields.
    const int position = static_cast<int>(f) + 1;
    if (position == item.cod || position == item.preco || position == item.qtd || position == item.data)
      item_field_damaged = true;
    const Kind kind = fault == exports::FieldFault::kDidNotFit  ? kDidNotFit
                      : fault == exports::FieldFault::kNotADate ? kNotADate
                                                                : kNotANumber;
    // The first function runs at once inside add, so it may refer to locals such as `text`. The
    // second is kept until finish_kinds, when this record's block may have been overwritten: it
    // therefore holds the fault by value and refers only to `field`, which lives in the layout.
    findings.add(
        kind_of(kind, f),
        [&] {
          return text_format(_("record %lld: %s %s"), number, exports::shown(field.name).c_str(),
                             exports::field_problem(field, text).c_str());
        },
        [fault, &field](int64_t more) { return more_of(fault, exports::shown(field.name), more); });
  }
  // An export writes only the live items, so what it would stop at matters only in those.
  if (layout.items && !item_field_damaged && record[0] != rt::dbf::kMarked)
    check_export(record, number, layout, findings);
}

// Reads the records a block at a time; false when a read failed.
bool check_records(rt::File& file, const std::string& name, const Layout& layout, TableCheck& check,
                   Findings& findings) {
  const uint64_t header_length = check.header.header_length;
  const uint64_t record_length = check.header.record_length;
  // Whole records per block: records of 50 bytes give 20971 to a block, 1048550 bytes. The minimum
  // of 1 keeps the loop moving when a single record is longer than a block.
  const int64_t per_block = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / record_length));
  std::vector<char> block;
  // `first` is a record number counted from 1, as in the messages, hence the `first - 1` in the
  // offset below. The last block holds only the records that remain.
  for (int64_t first = 1; first <= check.records; first += per_block) {
    const int64_t n = std::min(per_block, check.records - first + 1);
    block.resize(static_cast<size_t>(n) * record_length);
    rt::IoResult r = file.read_at(header_length + static_cast<uint64_t>(first - 1) * record_length,
                                  block.data(), block.size());
    // A short read is a failure even without an error code. The buffer is reused, so going on
    // would check bytes left from the block before as if they were records.
    if (r.error != 0 || r.bytes < block.size()) {
      check.fatal = exports::error_line(rt::Error::read(name, r.error));
      return false;
    }
    for (int64_t k = 0; k < n; ++k)
      check_record(block.data() + static_cast<size_t>(k) * record_length, first + k, layout, check, findings);
  }
  // Must run while `layout` still exists, because the kept lines refer to its fields. It also puts
  // the held-back counts ahead of what check_end reports.
  findings.finish_kinds();
  return true;
}

// What follows the last record: the end mark alone, or what a failed write left.
void check_end(rt::File& file, TableCheck& check, Findings& findings) {
  // locate_the_end has already moved the end mark's offset past the spare record, so one record
  // length is taken off again to name where its bytes begin: 450 - 50 = 400 in a table of 4
  // records of 50 bytes after a header of 200.
  if (check.spare_record) {
    const uint64_t record_length = check.header.record_length;
    findings.add(text_format(
        ngettext(
            "offset %llu: %llu byte the driver counts as no record, kept so that record %lld still counts",
            "offset %llu: %llu bytes the driver counts as no record, kept so that record %lld still counts",
            static_cast<unsigned long>(record_length)),
        static_cast<unsigned long long>(check.end_mark_offset - record_length),
        static_cast<unsigned long long>(record_length), static_cast<long long>(check.records)));
  }
  // The minimum keeps the unsigned subtraction from wrapping when the file ends before the place
  // of the end mark; the tail is then 0.
  const uint64_t tail = check.file_size - std::min(check.file_size, check.end_mark_offset);
  char first_tail_byte = 0;
  if (tail > 0) file.read_at(check.end_mark_offset, &first_tail_byte, 1);
  const auto offset = static_cast<unsigned long long>(check.end_mark_offset);
  // With the end mark due at 400, a file of 400 bytes has none. One of 430 holds a partial record
  // of 30 bytes if the byte at 400 is something else, or 29 bytes after the end mark if it is the
  // mark. At 401 bytes with the mark in place nothing is reported, and `end` keeps its default,
  // kEndMark.
  if (tail == 0) {
    check.end = TableCheck::End::kNoEndMark;
    findings.add(text_format(_("offset %llu: no end mark after the last record"), offset));
  } else if (first_tail_byte != rt::dbf::kEndMark) {
    check.end = TableCheck::End::kPartialRecord;
    findings.add(
        text_format(ngettext("offset %llu: a partial record of %llu byte where the end mark belongs",
                             "offset %llu: a partial record of %llu bytes where the end mark belongs",
                             static_cast<unsigned long>(tail)),
                    offset, static_cast<unsigned long long>(tail)));
  } else if (tail > 1) {
    check.end = TableCheck::End::kBytesAfterEndMark;
    findings.add(text_format(
        ngettext("offset %llu: %llu byte after the end mark", "offset %llu: %llu bytes after the end mark",
                 static_cast<unsigned long>(tail - 1)),
        offset, static_cast<unsigned long long>(tail - 1)));
  }
}

}  // namespace

// For 107 findings of one kind, add has printed 100 and this prints the line for the other 7. The
// total count is left as it is.
void Findings::finish_kinds() {
  for (auto& [kind, held] : held_) {
    // `more` is set only once a finding has been held back; calling it for a kind without any
    // would throw.
    if (held.back > 0 && print_) print_(held.more(held.back));
  }
  held_.clear();
}

// The order is fixed: the driver's open gives the record count, read_header the header, offsets
// and file size, locate_the_end combines them into the place of the end mark, and check_end judges
// the tail from that. A failure in the first two or in reading the records returns early with
// `fatal` set and `readable` false.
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
  // The count covers everything `findings` has ever been given, so each check needs a Findings of
  // its own for this number to be right.
  check.problems = findings.count();
  return check;
}

std::string check_summary(const TableCheck& check, const std::string& name) {
  const auto records = static_cast<long long>(check.records);
  const auto live = static_cast<long long>(check.live);
  const auto problems = static_cast<long long>(check.problems);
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
