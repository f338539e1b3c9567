// The table over its file: layout checks at open, block reads for scans,
// single-record reads for jumps, and the writes that follow a change.
#include "runtime/table/table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/core/names.h"
#include "runtime/text/date.h"
#include "runtime/text/number_text.h"

namespace rt {

namespace {

bool same_name(std::string_view wanted, const std::string& field) {
  while (!wanted.empty() && wanted.front() == ' ') wanted.remove_prefix(1);
  while (!wanted.empty() && wanted.back() == ' ') wanted.remove_suffix(1);
  if (wanted.size() != field.size()) return false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    char c = wanted[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != field[i]) return false;
  }
  return true;
}

}  // namespace

Error Table::read_error(int os_errno) const { return Error::read(filename_, os_errno); }

Error Table::write_error(int os_errno) const { return Error::write(filename_, os_errno); }

Failure Table::writable() const {
  if (!read_only_) return {};
  return Error::write_not_allowed(filename_);
}

Failure Table::still_named() const {
  int e = file_->check_named().error;
  if (e == 0) return {};
  return Error::write_while_unnamed(filename_, e);
}

Failure Table::records_in_file(int64_t& count, uint64_t* length) const {
  IoResult got = file_->size();
  if (got.error != 0) return read_error(got.error);
  const uint64_t size = got.bytes;
  if (length) *length = size;
  count = size <= header_.header_length
              ? 0
              : static_cast<int64_t>((size - header_.header_length) / record_length_);
  // A last record that begins with the end mark or a zero byte is what a power
  // failure leaves of an append: a later sector of the record reached the disk
  // and lengthened the file, the first one did not. It is no record.
  if (count > 0) {
    char mark = 0;
    IoResult r = file_->read_at(offset_of(count), &mark, 1);
    if (r.error != 0) return read_error(r.error);
    if (r.bytes == 1 && (mark == dbf::kEndMark || mark == '\0')) --count;
  }
  return {};
}

Failure Table::follow_length() {
  int64_t count = 0;
  if (Failure f = records_in_file(count)) return f;
  if (count != count_) {
    detach_from_block();
    block_count_ = 0;
    count_ = count;
  }
  return {};
}

Failure Table::read_layout(File& file) {
  auto corruption = [&](bool retry) { return Error::corruption(filename_, retry); };
  char head[dbf::kHeaderSize];
  IoResult r = file.read_at(0, head, sizeof head);
  if (r.error != 0 || r.bytes < sizeof head) return read_error(r.error);
  header_ = dbf::decode_header(head);
  if (!dbf::known_version(header_.version)) return corruption(true);
  // The whole header region is read at once: it is at most 64 KiB.
  std::string region(std::max<size_t>(header_.header_length, dbf::kHeaderSize), '\0');
  r = file.read_at(0, region.data(), region.size());
  if (r.error != 0) return read_error(r.error);
  if (r.bytes < region.size()) return corruption(true);
  dbf::Layout layout = dbf::decode_layout(header_, region);
  if (layout.status != dbf::LayoutStatus::kOk) return corruption(false);
  fields_ = std::move(layout.fields);
  offsets_ = std::move(layout.offsets);
  for (const FieldInfo& f : fields_) numeric_.push_back(f.type == FieldType::Numeric);
  return {};
}

void Table::make_record_buffers() {
  record_length_ = header_.record_length;
  per_block_ = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / record_length_));
  record_.assign(record_length_, ' ');
  spare_.assign(record_length_, ' ');
  blank_.assign(record_length_, ' ');
  current_ = blank_.data();
}

Table::Opened Table::open(std::unique_ptr<File> file, std::string filename, bool read_only, bool exclusive,
                          bool hide_deleted) {
  Opened out;
  std::unique_ptr<Table> t(new Table());
  t->filename_ = std::move(filename);
  t->read_only_ = read_only;
  t->exclusive_ = exclusive;
  t->hide_deleted_ = hide_deleted;
  if (Failure f = t->read_layout(*file)) {
    out.error = *f;
    return out;
  }
  t->make_record_buffers();
  t->file_ = std::move(file);
  // The length, not the header's count, says how many records there are: a
  // run that ended abruptly, or another program, may have added records
  // without bringing the header's count up to date.
  Failure f = t->records_in_file(t->count_);
  if (!f) f = t->go_top();
  if (f) {
    out.error = *f;
    return out;
  }
  out.table = std::move(t);
  return out;
}

Failure Table::create(File& file, const std::vector<FieldInfo>& fields, std::string filename) {
  Table t;
  t.filename_ = std::move(filename);
  std::string bytes = dbf::empty_table(fields, DATE());
  if (int e = file.truncate(0).error) return t.write_error(e);
  IoResult r = file.write_at(0, bytes.data(), bytes.size());
  if (r.error != 0 || r.bytes < bytes.size()) return t.write_error(r.error);
  return {};
}

Table::~Table() { close_quietly(); }

void Table::detach_from_block() {
  if (source_ != Source::kBlock) return;
  std::memcpy(record_.data(), current_, record_length_);
  current_ = record_.data();
  source_ = Source::kRecord;
}

Failure Table::load_block(int64_t first, int64_t count) {
  detach_from_block();
  size_t bytes = static_cast<size_t>(count) * record_length_;
  if (block_.size() < bytes) block_.resize(bytes);
  block_count_ = 0;
  IoResult r = file_->read_at(offset_of(first), block_.data(), bytes);
  if (r.error != 0) return read_error(r.error);
  // A file cut short under us (by another program) is a read failure, not garbage.
  if (r.bytes < bytes) return read_error(0);
  block_first_ = first;
  block_count_ = count;
  return {};
}

Failure Table::scan_forward(int64_t from, int64_t& found) {
  found = 0;
  for (int64_t n = std::max<int64_t>(from, 1); n <= count_;) {
    if (!in_block(n)) {
      if (Failure f = load_block(n, std::min(per_block_, count_ - n + 1))) return f;
    }
    for (int64_t last = block_first_ + block_count_ - 1; n <= last; ++n) {
      if (visible(block_record(n))) {
        found = n;
        return {};
      }
    }
  }
  return {};
}

Failure Table::scan_backward(int64_t from, int64_t& found) {
  found = 0;
  for (int64_t n = std::min(from, count_); n >= 1;) {
    if (!in_block(n)) {
      int64_t first = std::max<int64_t>(1, n - per_block_ + 1);
      if (Failure f = load_block(first, n - first + 1)) return f;
    }
    for (; n >= block_first_; --n) {
      if (visible(block_record(n))) {
        found = n;
        return {};
      }
    }
  }
  return {};
}

void Table::go_end(bool bof) {
  if (added_) {
    added_ = false;
    --count_;  // the file never held it
  }
  dirty_ = false;
  at_end_ = true;
  bof_ = bof;
  current_ = blank_.data();
  source_ = Source::kBlank;
}

void Table::follow_file() {
  go_end(true);
  int64_t count = 0;
  if (!records_in_file(count)) count_ = count;
  block_count_ = 0;
}

Failure Table::flush() {
  if (!dirty_) return {};
  if (Failure f = still_named()) return f;
  int64_t in_file = 0;
  uint64_t old_size = 0;
  if (Failure f = records_in_file(in_file, &old_size)) return f;
  if (added_) {
    // Records another program added since the append come first (and a file
    // cut short meanwhile gets no gap): the new record goes right after the
    // last whole one.
    if (in_file + 1 != recno_) {
      block_count_ = 0;
      recno_ = count_ = in_file + 1;
    }
  } else if (recno_ > in_file) {
    // Another program cut the record off. Written in its old place it would
    // leave a hole of zero bytes before it, which every reader would take for
    // records; the file is as short as a failed read finds it (Default follows it).
    return read_error(0);
  }
  const uint64_t at = offset_of(recno_);
  // What an added record goes over (the end mark, or what a cut-short write
  // left), so that one that does not fit leaves the file as it was. Only the
  // first one after opening (or after another program changed the file) finds any.
  std::string under;
  if (added_ && old_size > at) {
    under.resize(static_cast<size_t>(std::min<uint64_t>(old_size - at, record_length_)));
    IoResult u = file_->read_at(at, under.data(), under.size());
    if (u.error != 0) return read_error(u.error);
    under.resize(u.bytes);
  }
  IoResult r = file_->write_at(at, record_.data(), record_length_);
  if (r.bytes > 0) unsynced_ = true;
  if (r.error != 0 || r.bytes < record_length_) {
    // An added record that did not fit is taken back whole: the file is cut
    // to its old length and the bytes it went over are put back. They lie in
    // space the file already had, so a full disk has room for them.
    if (added_ && r.bytes > 0) {
      if (at + r.bytes > old_size) file_->truncate(std::max(old_size, at));
      if (!under.empty()) file_->write_at(at, under.data(), std::min(under.size(), r.bytes));
    }
    return write_error(r.error);
  }
  dirty_ = false;
  if (in_block(recno_)) {
    std::memcpy(block_.data() + static_cast<size_t>(recno_ - block_first_) * record_length_, record_.data(),
                record_length_);
  }
  if (!added_) return {};
  added_ = false;
  header_due_ = true;
  // A power cut may put the count on the disk without the record, or with only
  // its first sectors; a reader trusting the header would then show a blank or
  // half item. The record reaches the device first.
  if (Failure f = barrier()) return f;
  return write_count();
}

Failure Table::write_count() {
  header_.record_count = static_cast<uint32_t>(std::min<int64_t>(count_, UINT32_MAX));
  char head[dbf::kHeaderSize];
  dbf::encode_header(header_, head);
  // Only the count: the date is the close's, as for every header rewrite.
  constexpr size_t kCountAt = 4, kCountSize = 4;
  IoResult r = file_->write_at(kCountAt, head + kCountAt, kCountSize);
  if (r.bytes > 0) unsynced_ = true;
  if (r.error != 0 || r.bytes < kCountSize) return write_error(r.error);
  return {};
}

Failure Table::go_to(int64_t record) {
  if (Failure f = flush()) return f;
  if (record < 1 || record > count_) {
    go_end(true);
    return {};
  }
  if (in_block(record)) {
    settle(record);
  } else {
    // A jump reads its one record: the browse jumps far more often than it scans.
    // It lands in a spare buffer so that a failed read leaves the current record whole.
    IoResult r = file_->read_at(offset_of(record), spare_.data(), record_length_);
    if (r.error != 0 || r.bytes < record_length_) return read_error(r.error);
    record_.swap(spare_);
    recno_ = record;
    at_end_ = false;
    current_ = record_.data();
    source_ = Source::kRecord;
  }
  bof_ = false;
  return {};
}

void Table::land_on(int64_t found) {
  if (found == 0) {
    go_end(true);
  } else {
    settle(found);
    bof_ = false;
  }
}

Failure Table::go_top() {
  if (Failure f = flush()) return f;
  int64_t found = 0;
  if (Failure f = scan_forward(1, found)) return f;
  land_on(found);
  return {};
}

Failure Table::go_bottom() {
  if (Failure f = flush()) return f;
  int64_t found = 0;
  if (Failure f = scan_backward(count_, found)) return f;
  land_on(found);
  return {};
}

Failure Table::skip(int64_t count) {
  if (count == 1 && step_in_block()) return {};
  if (Failure f = flush()) return f;
  if (count == 0) {
    bof_ = false;
    return {};
  }
  if (count > 0) {
    if (at_end_) {
      bof_ = false;
      return {};
    }
    int64_t n = recno_;
    for (int64_t i = 0; i < count; ++i) {
      int64_t found = 0;
      if (Failure f = scan_forward(n + 1, found)) return f;
      if (found == 0) {
        go_end(false);
        return {};
      }
      n = found;
    }
    settle(n);
    bof_ = false;
    return {};
  }
  int64_t n = at_end_ ? count_ + 1 : recno_;
  for (int64_t i = 0; i > count; --i) {
    int64_t found = 0;
    if (Failure f = scan_backward(n - 1, found)) return f;
    if (found == 0) {
      // Ran before the first visible record: stand on it, with beginning-of-file set.
      int64_t top = 0;
      if (Failure f = scan_forward(1, top)) return f;
      if (top == 0) {
        go_end(true);
      } else {
        settle(top);
        bof_ = true;
      }
      return {};
    }
    n = found;
  }
  settle(n);
  bof_ = false;
  return {};
}

Failure Table::append() {
  if (Failure f = writable()) return f;
  if (Failure f = flush()) {
    go_end(false);
    return f;
  }
  // After every record the file holds now, those another program added included.
  if (Failure f = follow_length()) {
    go_end(false);
    return f;
  }
  std::memset(record_.data(), ' ', record_length_);
  ++count_;
  recno_ = count_;
  at_end_ = false;
  bof_ = false;
  current_ = record_.data();
  source_ = Source::kRecord;
  dirty_ = true;
  added_ = true;
  return {};
}

char* Table::writable_record() {
  if (source_ != Source::kRecord) {
    std::memcpy(record_.data(), current_, record_length_);
    current_ = record_.data();
    source_ = Source::kRecord;
  }
  dirty_ = true;
  return record_.data();
}

Failure Table::mark_deleted() {
  if (at_end_) return {};
  if (Failure f = writable()) return f;
  writable_record()[0] = dbf::kMarked;
  return {};
}

Failure Table::zap() {
  if (Failure f = writable()) return f;
  if (!exclusive_) {
    return Error::exclusive_required(filename_);
  }
  if (Failure f = flush()) return f;
  if (Failure f = still_named()) return f;
  // The header's count goes first, so that a header never counts records that
  // are gone; then the cut, before anything is written where records were (the
  // end mark over a record's first byte would make it unreadable to others).
  // Each step reaches the device before the next: a power cut may reorder what
  // does not.
  unsynced_ = true;
  if (Failure f = write_header(0)) return f;
  if (Failure f = barrier()) return f;
  unsynced_ = true;
  if (int e = file_->truncate(header_.header_length).error) return write_error(e);
  if (Failure f = barrier()) return f;
  // From here on the records are gone, whatever else fails.
  count_ = 0;
  block_count_ = 0;
  go_end(true);
  header_due_ = false;
  return rewrite_header();
}

Failure Table::count_again() {
  if (Failure f = flush()) return f;
  return follow_length();
}

Failure Table::copy_to(StagedFile& out, int& copy_error) {
  copy_error = 0;
  if (Failure f = flush()) return f;
  const IoResult length = file_->size();
  if (length.error != 0) {
    copy_error = length.error;
    return {};
  }
  const uint64_t size = length.bytes;
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size, kBlockBytes)));
  for (uint64_t at = 0; at < size;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, buffer.size()));
    IoResult r = file_->read_at(at, buffer.data(), want);
    if (r.error != 0 || r.bytes < want) {
      copy_error = r.error != 0 ? r.error : EIO;
      return {};
    }
    IoResult w = out.write_at(at, buffer.data(), want);
    if (w.error != 0 || w.bytes < want) {
      copy_error = w.error != 0 ? w.error : EIO;
      return {};
    }
    at += want;
  }
  copy_error = out.put_in_place();
  return {};
}

Failure Table::write_header(int64_t count) {
  header_.version = dbf::kVersion;
  header_.record_count = static_cast<uint32_t>(std::min<int64_t>(count, UINT32_MAX));
  dbf::stamp_date(header_, DATE());
  char head[dbf::kHeaderSize];
  dbf::encode_header(header_, head);
  IoResult r = file_->write_at(0, head, sizeof head);
  if (r.error != 0 || r.bytes < sizeof head) return write_error(r.error);
  return {};
}

Failure Table::rewrite_header() {
  if (Failure f = still_named()) return f;
  // Records another program added stay, and so does a cut it made: the header
  // counts what the file holds.
  if (Failure f = follow_length()) return f;
  unsynced_ = true;
  if (Failure f = write_header(count_)) return f;
  uint64_t end = offset_of(count_ + 1);
  IoResult r = file_->write_at(end, &dbf::kEndMark, 1);
  if (r.error != 0 || r.bytes < 1) return write_error(r.error);
  if (int e = file_->truncate(end + 1).error) return write_error(e);
  header_due_ = false;
  return {};
}

Failure Table::barrier() { return durable_ ? sync() : Failure{}; }

Failure Table::sync() {
  if (!file_ || !unsynced_) return {};
  unsynced_ = false;
  if (int e = file_->sync().error) return write_error(e);
  return {};
}

Failure Table::close() {
  if (!file_) return {};
  Failure f = flush();
  if (!f && header_due_) f = rewrite_header();
  Failure synced = sync();
  if (!f) f = synced;
  file_.reset();
  go_end(true);
  return f;
}

void Table::close_quietly() noexcept {
  if (!file_) return;
  go_end(true);
  if (header_due_) (void)rewrite_header();  // every failure ignored, as the way out asks
  (void)sync();
  file_.reset();
}

int Table::field_pos(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (same_name(name, fields_[i].name)) return static_cast<int>(i + 1);
  }
  return 0;
}

Value Table::get(int position) const {
  const FieldInfo& f = field(position);
  std::string_view text = field_text(position);
  switch (f.type) {
    case FieldType::Character:
      return Value(text);
    case FieldType::Numeric:
      return Value(Number{parse_number(text), f.width, f.decimals});
    case FieldType::Date:
      return Value(date_from_dbf(text));
    case FieldType::Logical:
      return Value(text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
  }
  return {};
}

Failure Table::put(int position, const Value& value) {
  if (at_end_) return {};
  if (Failure f = writable()) return f;
  const FieldInfo& f = field(position);
  size_t width = static_cast<size_t>(f.width);
  size_t at = offsets_[static_cast<size_t>(position - 1)];
  auto type_error = [&] { return Error::data_type(f.name); };
  switch (f.type) {
    case FieldType::Character: {
      if (!value.is_text()) return type_error();
      const std::string& text = value.text();
      char* p = writable_record() + at;
      size_t n = std::min(width, text.size());
      std::memcpy(p, text.data(), n);
      std::memset(p + n, ' ', width - n);
      return {};
    }
    case FieldType::Numeric: {
      if (!value.is_number()) return type_error();
      std::optional<std::string> text = number_text(value.num(), f.width, f.decimals);
      if (!text) return Error::data_width(f.name);
      std::memcpy(writable_record() + at, text->data(), width);
      return {};
    }
    case FieldType::Date: {
      if (!value.is_date()) return type_error();
      std::string text = date_to_dbf(value.date());
      std::memcpy(writable_record() + at, text.data(), width);
      return {};
    }
    case FieldType::Logical:
      if (!value.is_logical()) return type_error();
      writable_record()[at] = value.logical() ? 'T' : 'F';
      return {};
  }
  return {};
}

void Table::put_stars(int position) {
  if (at_end_ || read_only_) return;
  const FieldInfo& f = field(position);
  std::memset(writable_record() + offsets_[static_cast<size_t>(position - 1)], '*',
              static_cast<size_t>(f.width));
}

}  // namespace rt
