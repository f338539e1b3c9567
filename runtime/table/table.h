// One open table: its layout, the record count taken from the file length, the
// current record (or the end-of-table position past the last one), and the rule
// that a changed record reaches the file only when the table leaves it. An
// added record is such a change too: it reaches the file whole, in one write
// over the old end mark, and the header's count follows it at once, so that a
// process killed at any moment leaves either the whole item or none, and a
// header that readers who trust it can follow.
//
// Another program may change the file behind our back (a lock is advisory):
// before an append and at close the table takes the count from the file as it
// now is, so records it did not write are kept, and a write goes nowhere once
// the file's name no longer leads to it.
//
// The current record is read through a pointer: into the block buffer during
// scans (one large read covers thousands of records), into the record buffer
// after DBGOTO or a change, or into a blank record at the end-of-table position.
// Operations never raise: they return the Error for the caller to raise.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/table/dbf_format.h"
#include "runtime/table/field.h"
#include "runtime/table/file.h"
#include "runtime/text/number_text.h"

namespace rt {

// A failed table operation, ready to raise; empty when it succeeded.
using Failure = std::optional<Error>;

class Table {
 public:
  // Bytes read per block during the scans of a movement: large enough that a
  // read costs little beside the copy, small enough that the block is a small
  // part of the editor's memory.
  static constexpr size_t kBlockBytes = size_t{256} << 10;

  // Reads the layout of `file` and goes to the first visible record. `filename`
  // is the name errors carry. On failure `table` is empty and `error` says why.
  struct Opened {
    std::unique_ptr<Table> table;
    Error error;
  };
  [[nodiscard]] static Opened open(std::unique_ptr<File> file, std::string filename, bool read_only,
                                   bool exclusive, bool hide_deleted);

  // Writes a new empty table with `fields` into `file` (which it empties first).
  [[nodiscard]] static Failure create(File& file, const std::vector<FieldInfo>& fields, std::string filename);

  // Closes quietly if close() was not called.
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Movements. Each writes the pending record first; on failure nothing moved.
  [[nodiscard]] Failure go_to(int64_t record);
  [[nodiscard]] Failure go_top();
  [[nodiscard]] Failure go_bottom();
  [[nodiscard]] Failure skip(int64_t count);
  // The scan's step, done in place when the next visible record is already in
  // the block and nothing is pending; false when skip(1) must do it.
  bool step_in_block() {
    if (dirty_ || at_end_) return false;
    for (int64_t n = recno_ + 1; in_block(n); ++n) {
      if (visible(block_record(n))) {
        settle(n);
        bof_ = false;
        return true;
      }
    }
    return false;
  }
  // Gives up the current record for the end-of-table position, with no I/O
  // (after a failed read was given up). A pending change is dropped.
  void go_end(bool bof);
  // After a failed read was given up: the end-of-table position, with the
  // record count taken from the file as it now is (another program may have
  // cut it short), so that movements work again. A pending change is dropped.
  void follow_file();

  // Writes the pending record, then makes a blank live record after the last
  // one in the file current; it reaches the file when the table leaves it. On
  // failure the table stands at the end-of-table position.
  [[nodiscard]] Failure append();
  // Marks the current record; nothing at the end-of-table position.
  [[nodiscard]] Failure mark_deleted();
  // Empties the table: header rewritten at once, file cut after the end mark.
  [[nodiscard]] Failure zap();

  // Writes the pending record, then takes the record count from the file as it
  // now is, records another program added (or cut) included.
  Failure count_again();
  // Writes the pending record, then the whole file into `out`, and puts `out`
  // in place. The table's own failure is returned; a failure of the copy (or
  // of a read for it) is only `copy_error`, and leaves the table as it was.
  Failure copy_to(StagedFile& out, int& copy_error);

  // Forces what was written since the last sync to the device; nothing when
  // nothing was written. A failure is reported once.
  [[nodiscard]] Failure sync();
  // Whether writes are to survive a power cut: then the writes that must reach
  // the device in order (an added record before the header's count that covers
  // it, the steps of emptying the table) are synced one by one. Without it the
  // table syncs only at close.
  void set_durable(bool on) { durable_ = on; }

  // Writes what is pending, rewrites the header when records were added,
  // syncs, and lets the file go whatever happens. The first failure is returned.
  [[nodiscard]] Failure close();
  // For the abrupt ways out (a signal, a lost terminal, Quit in an error box):
  // as close, ignoring every failure, except that the pending record is
  // dropped, since the changes it holds were interrupted before the screen
  // showed them done (an added one is not added).
  void close_quietly() noexcept;

  // Which records movements skip: with `on`, those marked for removal.
  void set_hide_deleted(bool on) { hide_deleted_ = on; }

  int64_t recno() const { return at_end_ ? count_ + 1 : recno_; }
  int64_t lastrec() const { return count_; }
  bool eof() const { return at_end_; }
  bool bof() const { return bof_; }
  bool deleted() const { return !at_end_ && current_[0] == dbf::kMarked; }
  const std::string& filename() const { return filename_; }

  // Fields: positions from 1; 0 is no field.
  int field_count() const { return static_cast<int>(fields_.size()); }
  // REQUIRES: 1 <= position <= field_count().
  const FieldInfo& field(int position) const { return fields_[static_cast<size_t>(position - 1)]; }
  // The position of the field called `name` (any case, blanks around ignored), or 0.
  int field_pos(std::string_view name) const;
  // The raw text of a field on the current record. REQUIRES: a valid position.
  std::string_view field_text(int position) const {
    size_t i = static_cast<size_t>(position - 1);
    return {current_ + offsets_[i], static_cast<size_t>(fields_[i].width)};
  }
  // The field's value on the current record. REQUIRES: a valid position.
  Value get(int position) const;
  // The number in a numeric field (0 for other types). REQUIRES: a valid position.
  double get_number(int position) const {
    size_t i = static_cast<size_t>(position - 1);
    if (!numeric_[i]) return 0;
    return parse_number(std::string_view(current_ + offsets_[i], static_cast<size_t>(fields_[i].width)));
  }
  // Stores `value` into the field; nothing at the end-of-table position. A number
  // too wide for the field fails with 1021 and leaves the field as it was.
  // REQUIRES: a valid position.
  [[nodiscard]] Failure put(int position, const Value& value);
  // Fills the field with asterisks (a too-wide number given up).
  void put_stars(int position);

  // Exact sums of products of numeric fields, in units of 10^-decimals.
  __extension__ typedef __int128 Units;
  // Writes what is pending, then adds up, over every visible record, the product
  // of the fields at `positions` (a non-numeric field counts as 0); `decimals`
  // gives the unit. Leaves the table at the end-of-table position, as a scan
  // of the whole table does. Reads in parallel where the file allows it.
  // `exact` is false when a factor or the sum does not fit the units (more
  // than two fields, or numbers far wider than the driver writes): the caller
  // then adds the products as numbers.
  [[nodiscard]] Failure sum_products(const std::vector<int>& positions, Units& units, int& decimals,
                                     bool& exact);

 private:
  Table() = default;

  enum class Source { kBlank, kRecord, kBlock };

  Error read_error(int os_errno) const;
  Error write_error(int os_errno) const;
  // Reads the header and the field descriptors of `file`: the layout, or why
  // the file is no table.
  [[nodiscard]] Failure read_layout(File& file);
  // The record buffers and the block's size in records, for the layout read.
  void make_record_buffers();
  [[nodiscard]] Failure writable() const;
  // Whether the file's name still leads to the open file; checked before each write.
  [[nodiscard]] Failure still_named() const;
  // The number of whole records the file holds now; its length too, when asked.
  [[nodiscard]] Failure records_in_file(int64_t& count, uint64_t* length = nullptr) const;
  // Takes the record count from the file (records another program added or cut).
  [[nodiscard]] Failure follow_length();

  uint64_t offset_of(int64_t record) const {
    return header_.header_length + static_cast<uint64_t>(record - 1) * record_length_;
  }
  bool in_block(int64_t record) const {
    return record >= block_first_ && record < block_first_ + block_count_;
  }
  const char* block_record(int64_t record) const {
    return block_.data() + static_cast<size_t>(record - block_first_) * record_length_;
  }
  bool visible(const char* record) const { return !hide_deleted_ || record[0] != dbf::kMarked; }

  // Keeps the current record readable while the block buffer is refilled.
  void detach_from_block();
  [[nodiscard]] Failure load_block(int64_t first, int64_t count);
  // The first visible record from `from` on (forward) or back (backward); 0 for none.
  [[nodiscard]] Failure scan_forward(int64_t from, int64_t& found);
  [[nodiscard]] Failure scan_backward(int64_t from, int64_t& found);
  // Makes `record` current; REQUIRES: it is in the block.
  void settle(int64_t record) {
    recno_ = record;
    at_end_ = false;
    current_ = block_record(record);
    source_ = Source::kBlock;
  }
  // Stands on visible record `found`, or at the end-of-table position with
  // both flags set when there is none (0).
  void land_on(int64_t found);
  // Writes the pending record; an added one is followed by the header's count.
  [[nodiscard]] Failure flush();
  [[nodiscard]] Failure write_count();
  // Puts what was written so far on the device ahead of what follows, when durable.
  [[nodiscard]] Failure barrier();
  // Writes the header with `count` and today's date.
  [[nodiscard]] Failure write_header(int64_t count);
  // Writes the header with the current count and today's date, the end mark and the cut.
  [[nodiscard]] Failure rewrite_header();
  char* writable_record();

  std::unique_ptr<File> file_;
  std::string filename_;
  bool read_only_ = false;
  bool exclusive_ = true;
  bool hide_deleted_ = false;

  dbf::Header header_;
  std::vector<FieldInfo> fields_;
  std::vector<uint32_t> offsets_;
  std::vector<char> numeric_;  // per field: whether it is numeric
  size_t record_length_ = 0;
  int64_t per_block_ = 1;  // records per block read

  int64_t count_ = 0;
  int64_t recno_ = 0;
  bool at_end_ = true;
  bool bof_ = true;
  bool dirty_ = false;       // the record buffer holds a change not yet written
  bool added_ = false;       // ... and that change is a record the file does not hold yet
  bool header_due_ = false;  // records were added since the header was written
  bool unsynced_ = false;    // written since the last sync
  bool durable_ = false;

  const char* current_ = nullptr;
  Source source_ = Source::kBlank;
  std::vector<char> record_;  // the current record when read alone or changed
  std::vector<char> spare_;   // where DBGOTO reads before the record becomes current
  std::vector<char> blank_;   // the end-of-table position's record
  std::vector<char> block_;
  int64_t block_first_ = 1;
  int64_t block_count_ = 0;
};

}  // namespace rt
