/*
 * Turns what a TableCheck found into writes on the table file: first the tail, then the header,
 * then a sync. Offsets and counts come from the check and the file is not read again, so the check
 * must still describe it. needs_repair tests the same conditions as repair_table, and also that
 * the table was readable, which repair_table leaves to its caller. The first step that fails ends
 * the repair with its error.
 */
#include "app/cli/table_repair.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "app/i18n.h"
#include "runtime/table/dbf_format.h"

namespace pedido::cli {

namespace {

// The header's year counts from 1900: year 124, month 3, day 9 give "2024-03-09".
std::string header_date(const rt::dbf::Header& h) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", h.year + 1900, h.month, h.day);
  return text;
}

// A count the header's four bytes cannot hold is left as it is.
bool count_fits(const TableCheck& check) {
  return check.records <= static_cast<int64_t>(std::numeric_limits<uint32_t>::max());
}

int put_the_end_mark(rt::File& file, const TableCheck& check,
                     const std::function<void(const std::string&)>& change) {
  // Marked before it is cut: a stop between the two steps leaves surplus bytes after a mark, not a
  // table without one.
  rt::IoResult r = file.write_at(check.end_mark_offset, &rt::dbf::kEndMark, 1);
  // A short write may carry no errno, and returning its 0 would read as success; hence EIO.
  if (r.error != 0 || r.bytes != 1) return r.error != 0 ? r.error : EIO;
  if (int e = file.truncate(check.end_mark_offset + 1).error) return e;
  const auto offset = static_cast<unsigned long long>(check.end_mark_offset);
  switch (check.end) {
    case TableCheck::End::kNoEndMark:
      change(text_format(_("offset %llu: end mark written"), offset));
      break;
    case TableCheck::End::kPartialRecord: {
      // The mark overwrote the partial record's first byte, so the whole remainder counts as lost:
      // size 970 with the mark at 962 gives 8.
      const uint64_t partial = check.file_size - check.end_mark_offset;
      change(text_format(ngettext("offset %llu: partial record of %llu byte cut, end mark written",
                                  "offset %llu: partial record of %llu bytes cut, end mark written",
                                  static_cast<unsigned long>(partial)),
                         offset, static_cast<unsigned long long>(partial)));
      break;
    }
    default: {
      // The mark itself stays, so one byte less is cut: size 970 with the mark at 962 gives 7.
      const uint64_t cut = check.file_size - check.end_mark_offset - 1;
      change(text_format(
          ngettext("offset %llu: %llu byte after the end mark cut",
                   "offset %llu: %llu bytes after the end mark cut", static_cast<unsigned long>(cut)),
          offset, static_cast<unsigned long long>(cut)));
    }
  }
  return 0;
}

int put_the_count(rt::File& file, const TableCheck& check, rt::Date today,
                  const std::function<void(const std::string&)>& change) {
  // A copy, so that check.header still holds the old count and date for the change line below.
  rt::dbf::Header header = check.header;
  // The caller has tested count_fits; without that, 4294967296 records would be stored as 0.
  header.record_count = static_cast<uint32_t>(check.records);
  rt::dbf::stamp_date(header, today);
  char bytes[rt::dbf::kHeaderSize];
  rt::dbf::encode_header(header, bytes);
  rt::IoResult r = file.write_at(0, bytes, sizeof bytes);
  if (r.error != 0 || r.bytes != sizeof bytes) return r.error != 0 ? r.error : EIO;
  // A date that stays as it was is no change, and is not listed.
  if (header_date(header) == header_date(check.header))
    change(text_format(_("header: record count %u -> %u"), check.header.record_count, header.record_count));
  else
    change(text_format(_("header: record count %u -> %u, date %s -> %s"), check.header.record_count,
                       header.record_count, header_date(check.header).c_str(), header_date(header).c_str()));
  return 0;
}

}  // namespace

bool needs_repair(const TableCheck& check) {
  // A stale count too large for the header is no reason for a repair by itself, since repair_table
  // would skip it too.
  return check.readable &&
         ((check.count_stale && count_fits(check)) || check.end != TableCheck::End::kEndMark);
}

int repair_table(rt::File& file, const TableCheck& check, rt::Date today,
                 const std::function<void(const std::string&)>& change) {
  if (check.end != TableCheck::End::kEndMark) {
    if (int e = put_the_end_mark(file, check, change)) return e;
  }
  if (check.count_stale && count_fits(check)) {
    if (int e = put_the_count(file, check, today, change)) return e;
  }
  // Reached even when nothing was written. The change lines are handed out before this, so an
  // error here can follow changes already listed.
  return file.sync().error;
}

}  // namespace pedido::cli
