// Arbitrary bytes opened as ITENS.dbf (held in memory, with faults on request)
// and then browsed, totalled, appended to, corrected, marked and zapped through
// the work-area functions, checking after each step what the table promises.
//
// Then the bytes the run began with and those it left are repaired as
// --repair repairs a table: the records the driver counts stay as they were,
// byte for byte, and a second repair finds nothing to do.
//
// The file's rules are checked as well: an added record reaches the file only
// when the table leaves it, whole, and the header's count follows; one sync
// follows each batch of writes; records another program adds behind the
// table's back are kept; an interrupted added record is dropped by a quiet
// close.
//
// An input is TABLE OPS LEN_LO LEN_HI 0xF5: the three last bytes say how many
// bytes before them are operations. An input without that trailer is all table
// and runs a fixed script that touches every operation once.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/table_check.h"
#include "app/cli/table_repair.h"
#include "runtime/core/error.h"
#include "runtime/core/value.h"
#include "runtime/core/variables.h"
#include "runtime/process/runtime.h"
#include "runtime/table/dbf_format.h"
#include "runtime/table/expression.h"
#include "runtime/table/file.h"
#include "runtime/table/memory_file.h"
#include "runtime/table/sum_block.h"
#include "runtime/table/table.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "runtime/text/number_text.h"

namespace {

constexpr uint8_t kTrailerMark = 0xF5;
constexpr int kMaxOps = 200;
constexpr int64_t kMaxModelRecords = 100000;     // larger tables skip the record-by-record checks
constexpr size_t kMaxReadVisits = 2000;          // records a scan reads every field of
constexpr size_t kGrownBytes = size_t{3} << 19;  // past eight chunks of the parallel total
constexpr uint8_t kGrowMark = 0xA7;

enum Op : uint8_t {
  kGoTop,
  kGoBottom,
  kSkipSmall,
  kSkipLarge,
  kGoTo,
  kReadFields,
  kEvalRead,
  kEvalSum,
  kAppend,
  kAssignNumber,
  kAssignText,
  kAssignDate,
  kAssignOther,
  kDelete,
  kZap,
  kReopen,
  kSetDeleted,
  kFault,
  kEvalChanging,
  kOpenAgain,
  kExpression,
  kOpCount,
  // Reached by the operation bytes from kFirstLateOp on, so that the bytes
  // below it keep the meaning they had before these came.
  kSync = kOpCount,
  kForeign,
  kNameGone,
  kSyncFails,
  kDurable,
  kLateOpEnd
};
constexpr uint8_t kFirstLateOp = 0xF0;

Op op_of(uint8_t byte) {
  if (byte >= kFirstLateOp) return static_cast<Op>(kSync + (byte - kFirstLateOp) % (kLateOpEnd - kSync));
  return static_cast<Op>(byte % kOpCount);
}

// The state of one input's run; the file handles count themselves in it, as
// the locks of real files would.
struct Run {
  std::shared_ptr<rt::MemoryFile::State> file;
  int retries_left = 0;
  int errors = 0;         // errors raised so far
  bool faulted = false;   // a fault was injected: the file may hold what a failed write left
  int failing_opens = 0;  // opens still to fail
  int open_errno = ENOENT;
  int live_files = 0;
  int writer_files = 0;         // holders of the write lock
  bool read_only = false;       // the current table's mode
  bool grown = false;           // the table was grown to be read in parallel
  bool header_due = false;      // records added since the header was last written
  std::string header;           // the header's 32 bytes as last written
  bool appended = false;        // an append succeeded since the table was opened
  bool durable = false;         // writes are to survive a power cut
  bool foreign = false;         // the file was changed behind the table's back since it was opened
  uint64_t foreign_at = 0;      // where records another program added begin ...
  std::string foreign_records;  // ... and their bytes (empty: none to look after)
};

Run* run = nullptr;

uint32_t header_count();

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "table fuzzer: broken promise: %s\n", what);
  std::abort();
}

class HeldFile : public rt::MemoryFile {
 public:
  HeldFile(std::shared_ptr<State> state, bool writer) : MemoryFile(std::move(state)), writer_(writer) {
    ++run->live_files;
    if (writer_) ++run->writer_files;
  }
  ~HeldFile() override {
    --run->live_files;
    if (writer_) --run->writer_files;
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // A grown table is read from several threads at once, as a real file is:
  // then the reads leave the shared counters alone.
  bool concurrent_reads() const override { return run->grown; }
  rt::IoResult read_at(uint64_t offset, char* data, size_t size) override {
    if (!run->grown) return MemoryFile::read_at(offset, data, size);
    const State& s = *run->file;
    rt::IoResult r;
    if (offset >= s.bytes.size()) return r;
    uint64_t end = std::min<uint64_t>(offset + size, s.bytes.size());
    if (s.read_fault_at >= offset && s.read_fault_at < end) {
      end = s.read_fault_at;
      r.error = s.read_error;
    }
    r.bytes = static_cast<size_t>(end - offset);
    std::memcpy(data, s.bytes.data() + offset, r.bytes);
    return r;
  }

 private:
  bool writer_;
};

// Repeats the records of `bytes` until the table passes `target` bytes, so that
// a short input can stand for a table large enough to be totalled in parallel.
void grow(std::string& bytes, size_t target) {
  if (bytes.size() < rt::dbf::kHeaderSize) return;
  size_t header_length = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
  size_t record_length = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  if (record_length == 0 || bytes.size() < header_length + record_length) return;
  size_t whole = (bytes.size() - header_length) / record_length * record_length;
  std::string records = bytes.substr(header_length, whole);
  std::string rest = bytes.substr(header_length + whole);
  bytes.resize(header_length + whole);
  while (bytes.size() < target) bytes += records;
  bytes += rest;
}

// Opens the run's bytes as the POSIX opener would lock them: a read-write
// exclusive user takes a write lock, everyone else a read lock.
rt::OpenedFile open_held(const std::string&, rt::Access access, rt::Sharing sharing) {
  rt::OpenedFile out;
  if (run->failing_opens > 0) {
    --run->failing_opens;
    out.error = run->open_errno;
    return out;
  }
  bool writer = sharing == rt::Sharing::kExclusive && access == rt::Access::kReadWrite;
  if (run->writer_files > 0 || (writer && run->live_files > 0)) {
    out.error = EAGAIN;
    out.in_use = true;
    return out;
  }
  out.file = std::make_unique<HeldFile>(run->file, writer);
  return out;
}

rt::Recovery answer(const rt::Error& e) {
  ++run->errors;
  require(!rt::error_message(e).empty(), "an error has a message");
  (void)rt::os_error_text(e);
  if (e.can_retry && run->retries_left > 0) {
    --run->retries_left;
    return rt::Recovery::Retry;
  }
  return rt::Recovery::Default;
}

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
  uint64_t u64() { return static_cast<uint64_t>(u32()) | static_cast<uint64_t>(u32()) << 32; }
  std::string text(size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += empty() ? 'x' : static_cast<char>(u8());
    return s;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// What a file the checks can trust tells: the records' marks and bytes.
struct FileView {
  bool valid = false;
  uint16_t header_length = 0;
  uint16_t record_length = 0;
  int64_t count = 0;
  const char* record(int64_t n) const {
    return run->file->bytes.data() + header_length + static_cast<size_t>(n - 1) * record_length;
  }
};

bool checks_apply() { return !run->faulted && run->live_files == 1 && rt::USED(); }

int io_count() { return run->file->writes + run->file->truncates; }  // as MemoryFile counts them at a sync

uint16_t u16_at(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Whether the records another program added are still where it put them.
bool foreign_records_kept() {
  const std::string& b = run->file->bytes;
  return b.size() >= run->foreign_at + run->foreign_records.size() &&
         b.compare(run->foreign_at, run->foreign_records.size(), run->foreign_records) == 0;
}

// The records the file holds as the driver counts them: whole ones, less a
// last one that begins with the end mark or a zero byte (a torn append).
int64_t records_in_file() {
  const std::string& b = run->file->bytes;
  if (b.size() < rt::dbf::kHeaderSize) return 0;
  size_t header_length = u16_at(b, 8), record_length = u16_at(b, 10);
  if (record_length == 0 || b.size() <= header_length) return 0;
  int64_t n = static_cast<int64_t>((b.size() - header_length) / record_length);
  if (n > 0) {
    char mark = b[header_length + static_cast<size_t>(n - 1) * record_length];
    if (mark == rt::dbf::kEndMark || mark == '\0') --n;
  }
  return n;
}

FileView view_file() {
  FileView v;
  const std::string& bytes = run->file->bytes;
  // A file changed behind the table's back is followed only when the table looks at it again.
  if (!checks_apply() || run->foreign || bytes.size() < rt::dbf::kHeaderSize) return v;
  v.header_length =
      static_cast<uint16_t>(static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8);
  v.record_length =
      static_cast<uint16_t>(static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8);
  v.count = rt::LASTREC();
  if (v.count > kMaxModelRecords || v.record_length == 0) return v;
  v.valid = bytes.size() >= v.header_length + static_cast<uint64_t>(v.count) * v.record_length;
  return v;
}

// Where a movement must leave the table, worked out from the records' marks.
struct Position {
  int64_t recno;
  bool eof, bof;
};

class Model {
 public:
  // REQUIRES: a valid view. The current record's mark may be pending: it is taken from DELETED().
  explicit Model(const FileView& v) : count_(v.count), hide_(rt::SET_DELETED()), marked_(count_ + 1, false) {
    for (int64_t n = 1; n <= count_; ++n) marked_[n] = v.record(n)[0] == rt::dbf::kMarked;
    recno_ = rt::RECNO();
    eof_ = rt::Eof();
    if (!eof_) marked_[recno_] = rt::DELETED();
  }

  bool visible(int64_t n) const { return !hide_ || !marked_[n]; }
  std::vector<int64_t> visible_records() const {
    std::vector<int64_t> out;
    for (int64_t n = 1; n <= count_; ++n)
      if (visible(n)) out.push_back(n);
    return out;
  }
  Position end(bool bof) const { return {count_ + 1, true, bof}; }
  Position top() const {
    int64_t n = first_from(1);
    return n ? Position{n, false, false} : end(true);
  }
  Position bottom() const {
    int64_t n = last_from(count_);
    return n ? Position{n, false, false} : end(true);
  }
  Position go_to(int64_t n) const { return n >= 1 && n <= count_ ? Position{n, false, false} : end(true); }
  Position skip(int64_t count) const {
    if (count == 0) return {recno_, eof_, false};
    if (count > 0) {
      if (eof_) return end(false);
      int64_t n = recno_;
      for (int64_t i = 0; i < count; ++i) {
        n = first_from(n + 1);
        if (n == 0) return end(false);
      }
      return {n, false, false};
    }
    int64_t n = eof_ ? count_ + 1 : recno_;
    for (int64_t i = 0; i > count; --i) {
      n = last_from(n - 1);
      if (n == 0) {
        Position t = top();
        if (!t.eof) t.bof = true;
        return t;
      }
    }
    return {n, false, false};
  }

 private:
  int64_t first_from(int64_t n) const {
    for (; n <= count_; ++n)
      if (visible(n)) return n;
    return 0;
  }
  int64_t last_from(int64_t n) const {
    for (n = std::min(n, count_); n >= 1; --n)
      if (visible(n)) return n;
    return 0;
  }

  int64_t count_;
  bool hide_;
  std::vector<char> marked_;
  int64_t recno_ = 0;
  bool eof_ = true;
};

void require_at(const Position& p, const char* what) {
  require(rt::RECNO() == p.recno && rt::Eof() == p.eof && rt::Bof() == p.bof, what);
}

bool same(const rt::Value& a, const rt::Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case rt::Value::Type::kNil:
      return true;
    case rt::Value::Type::kLogical:
      return a.logical() == b.logical();
    case rt::Value::Type::kNumber:
      return a.num() == b.num() || (std::isnan(a.num()) && std::isnan(b.num()));
    case rt::Value::Type::kText:
      return a.text() == b.text();
    case rt::Value::Type::kDate:
      return a.date() == b.date();
    case rt::Value::Type::kArray:
      return a.array() == b.array();
  }
  return false;
}

// What every state must show: a record number within 1..LASTREC()+1, the
// end-of-table position exactly at LASTREC()+1, blank fields there.
void check_position() {
  if (!rt::USED()) {
    require(rt::RECNO() == 0 && rt::LASTREC() == 0 && rt::Eof() && rt::Bof() && !rt::DELETED(),
            "no table: RECNO and LASTREC are 0");
    return;
  }
  int64_t recno = rt::RECNO(), last = rt::LASTREC();
  require(recno >= 1 && recno <= last + 1, "RECNO lies within 1..LASTREC()+1");
  require(rt::Eof() == (recno == last + 1), "the end-of-table position is LASTREC()+1");
  if (!rt::Eof()) return;
  require(!rt::DELETED(), "the end-of-table position carries no mark");
  for (int i = 1; i <= rt::FCOUNT(); ++i) {
    rt::FieldInfo f = rt::FIELDINFO(i);
    rt::Value v = rt::FIELDGET(i);
    switch (f.type) {
      case rt::FieldType::Character:
        require(v.is_text() && v.text() == std::string(static_cast<size_t>(f.width), ' '),
                "blank text at the end");
        break;
      case rt::FieldType::Numeric:
        require(v.is_number() && v.num() == 0, "blank number at the end");
        break;
      case rt::FieldType::Date:
        require(v.is_date() && v.date().empty(), "blank date at the end");
        break;
      case rt::FieldType::Logical:
        require(v.is_logical() && !v.logical(), "blank logical at the end");
        break;
    }
  }
}

void read_every_field() {
  for (int i = 0; i <= rt::FCOUNT() + 1; ++i) {
    rt::Value v = rt::FIELDGET(i);
    double number = rt::FIELDNUM(i);
    rt::FieldInfo f = rt::FIELDINFO(i);
    if (i < 1 || i > rt::FCOUNT()) {
      require(v.is_nil() && number == 0, "no field outside 1..FCOUNT()");
      continue;
    }
    int found = rt::FIELDPOS(f.name);
    require(found <= i && (found > 0 || f.name[0] == ' '), "FIELDPOS finds the first field of a name");
    std::string spaced = "  " + f.name + " ";
    for (char& c : spaced) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    require(rt::FIELDPOS(spaced) == rt::FIELDPOS(f.name), "names compare regardless of case and blanks");
    rt::Value by_name = rt::FIELD(f.name);
    if (rt::FIELDPOS(f.name) == i) require(same(by_name, v), "FIELD reads what FIELDGET reads");
    switch (f.type) {
      case rt::FieldType::Character:
        require(v.is_text() && v.text().size() == static_cast<size_t>(f.width),
                "text reads at the field's width");
        break;
      case rt::FieldType::Numeric:
        require(v.is_number() && (v.num() == number || (std::isnan(number) && std::isnan(v.num()))),
                "FIELDNUM reads what FIELDGET reads");
        require(v.number().width == f.width && v.number().decimals == f.decimals,
                "numbers carry the field's size");
        break;
      case rt::FieldType::Date:
        require(v.is_date(), "a date field reads as a date");
        break;
      case rt::FieldType::Logical:
        require(v.is_logical(), "a logical field reads as a logical");
        break;
    }
  }
  (void)rt::FIELD("NO_SUCH");
  (void)rt::DELETED();
}

// A field name chosen by the input: one of the table's, in any case, or none.
std::string field_name(Bytes& in) {
  int count = rt::FCOUNT();
  int pick = in.u8() % (count + 2);
  if (pick == 0 || pick > count) return pick == 0 ? "NO_SUCH" : "";
  std::string name = rt::FIELDINFO(pick).name;
  if (in.u8() & 1) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    name = " " + name + " ";
  }
  return name;
}

double number_value(Bytes& in) {
  static const double kNumbers[] = {0,
                                    1,
                                    -1,
                                    0.5,
                                    12.345,
                                    12.344,
                                    2.675,
                                    -0.004,
                                    999999.995,
                                    999999.994,
                                    9999,
                                    10000,
                                    -999,
                                    1e15,
                                    -1e15,
                                    1e16,
                                    123456789.987654321,
                                    1e300,
                                    -1e300,
                                    std::numeric_limits<double>::max(),
                                    -std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::min(),
                                    std::numeric_limits<double>::denorm_min(),
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    -0.0,
                                    0.1 + 0.2,
                                    9.2233720368547758e18,
                                    -9.2233720368547758e18};
  constexpr size_t kFixed = sizeof kNumbers / sizeof kNumbers[0];
  uint8_t pick = in.u8();
  if (pick < kFixed * 4) return kNumbers[pick % kFixed];
  if (pick < 240) {
    int32_t whole = static_cast<int32_t>(in.u32());
    return whole / std::pow(10.0, in.u8() % 8);
  }
  uint64_t raw = in.u64();
  double d;
  std::memcpy(&d, &raw, sizeof d);
  return std::isnan(d) ? 0.0 : d;
}

rt::Date date_value(Bytes& in) {
  uint8_t pick = in.u8();
  if (pick < 200) {
    int year = 1 + in.u16() % 9999;
    int month = in.u8() % 14;
    int day = in.u8() % 33;
    return rt::make_date(year, month, day);
  }
  if (pick < 230) return rt::add_days(rt::make_date(2024, 3, 5), static_cast<int32_t>(in.u32()));
  return rt::Date{static_cast<int32_t>(in.u32())};
}

// The date a date field gives back after storing `d`: years outside 1..9999
// do not fit the eight digits.
rt::Date stored_date(rt::Date d) {
  if (d.empty()) return d;
  rt::CivilDate c = rt::civil(d);
  return rt::make_date(c.year, c.month, c.day) == d ? d : rt::Date{};
}

// Stores `value` by name and checks what the field then reads.
void assign_and_check(const std::string& name, const rt::Value& value) {
  int position = rt::FIELDPOS(name);
  bool at_end = rt::Eof();
  rt::Value before = position ? rt::FIELDGET(position) : rt::Value();
  int errors = run->errors;
  rt::FIELD_ASSIGN(name, value);
  if (position == 0) {
    require(run->errors == errors + 1, "assigning an unknown field raises");
    return;
  }
  rt::Value after = rt::FIELDGET(position);
  if (at_end) {
    require(run->errors == errors && same(before, after),
            "assignments do nothing at the end-of-table position");
    return;
  }
  rt::FieldInfo f = rt::FIELDINFO(position);
  if (run->errors != errors) {
    bool width_error = f.type == rt::FieldType::Numeric && value.is_number() &&
                       !rt::number_text(value.num(), f.width, f.decimals) && !run->read_only;
    if (width_error) {
      require(after.is_number() &&
                  after.num() == rt::parse_number(std::string(static_cast<size_t>(f.width), '*')),
              "a number too wide leaves asterisks");
    } else {
      require(same(before, after), "a refused assignment leaves the field as it was");
    }
    return;
  }
  switch (f.type) {
    case rt::FieldType::Character: {
      require(value.is_text(), "only text goes into a text field");
      std::string want = value.text().substr(0, static_cast<size_t>(f.width));
      want.resize(static_cast<size_t>(f.width), ' ');
      require(after.is_text() && after.text() == want, "text is cut or padded to the width");
      break;
    }
    case rt::FieldType::Numeric: {
      require(value.is_number(), "only numbers go into a numeric field");
      std::optional<std::string> text = rt::number_text(value.num(), f.width, f.decimals);
      require(text.has_value(), "a number that does not fit raises the width error");
      require(after.is_number() && after.num() == rt::parse_number(*text), "a number reads back as stored");
      require(after.num() != 0 || !std::signbit(after.num()),
              "a value that rounds to zero is stored without a sign");
      break;
    }
    case rt::FieldType::Date:
      require(value.is_date() && after.is_date() && after.date() == stored_date(value.date()),
              "a date reads back as stored");
      break;
    case rt::FieldType::Logical:
      require(value.is_logical() && after.is_logical() && after.logical() == value.logical(),
              "a logical reads back as stored");
      break;
  }
}

// What the total of the products of `positions` over the visible records must
// be: exact when every factor has the form the driver writes (at most 15
// digits); close to the true sum when every factor is plain decimal text with
// no more decimals than its field, however long; unknown otherwise.
struct ExpectedTotal {
  enum class Kind { kUnknown, kExact, kClose } kind = Kind::kUnknown;
  double exact = 0;
  long double value = 0, magnitude = 0;
};

ExpectedTotal expected_total(const FileView& v, const Model& m, const std::vector<int>& positions) {
  __extension__ typedef __int128 Units;
  Units total = 0;
  int decimals = 0;
  bool written = true;
  ExpectedTotal out;
  std::vector<uint32_t> offsets(static_cast<size_t>(rt::FCOUNT()) + 1, 1);
  for (int i = 1; i < rt::FCOUNT(); ++i)
    offsets[static_cast<size_t>(i) + 1] =
        offsets[static_cast<size_t>(i)] + static_cast<uint32_t>(rt::FIELDINFO(i).width);
  for (int p : positions) {
    rt::FieldInfo f = rt::FIELDINFO(p);
    if (f.type == rt::FieldType::Numeric) decimals += f.decimals;
  }
  for (int64_t n : m.visible_records()) {
    Units product = 1;
    long double value = 1;
    for (int p : positions) {
      rt::FieldInfo f = rt::FIELDINFO(p);
      if (f.type != rt::FieldType::Numeric) {
        product = 0;
        value = 0;
        continue;
      }
      std::string_view text(v.record(n) + offsets[static_cast<size_t>(p)], static_cast<size_t>(f.width));
      size_t i = text.find_first_not_of(' ');
      if (i == std::string_view::npos) {
        product = 0;
        value = 0;
        continue;
      }
      bool negative = text[i] == '-';
      if (negative) ++i;
      int64_t units = 0;
      long double number = 0;
      int digits = 0, fraction = -1;
      for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
          if (digits < 18) units = units * 10 + (text[i] - '0');
          number = number * 10 + (text[i] - '0');
          ++digits;
          if (fraction >= 0) ++fraction;
        } else if (text[i] == '.' && fraction < 0 && digits > 0) {
          fraction = 0;
        } else {
          return out;
        }
      }
      if (digits == 0 || fraction > f.decimals) return out;
      written = written && digits <= 15 && (f.decimals > 0 ? fraction == f.decimals : fraction < 0);
      product *= negative ? -units : units;
      number /= std::pow(10.0L, std::max(fraction, 0));
      value *= negative ? -number : number;
    }
    total += written ? product : 0;
    out.value += value;
    out.magnitude += std::fabs(value);
  }
  out.kind = written ? ExpectedTotal::Kind::kExact : ExpectedTotal::Kind::kClose;
  out.exact = static_cast<double>(total) / std::pow(10.0, decimals);
  return out;
}

void eval_sum(Bytes& in) {
  uint8_t pick = in.u8();
  std::vector<std::string> names;
  switch (pick % 6) {
    case 0:
      names = {"PRECO", "QTD"};
      break;
    case 1:
      names = {"qtd ", " preco"};
      break;
    case 2:
      names = {field_name(in), field_name(in)};
      break;
    case 3:
      names = {field_name(in)};
      break;
    case 4:
      names = {"NO_SUCH", "QTD"};
      break;
    default:
      names = {"PRECO", "PRECO"};
      break;
  }
  bool whole = (pick & 0x40) == 0;
  rt::assign("T_TOTAL", rt::Value(0.0));
  int errors = run->errors;
  if (whole) {
    rt::DBEVAL(rt::ProductSumBlock("T_TOTAL", names));
  } else {
    int64_t limit = in.u8();
    rt::DBEVAL(
        rt::ProductSumBlock("T_TOTAL", names), [] { return rt::RECNO() % 3 != 0; },
        [limit] { return rt::RECNO() <= limit; });
  }
  require(rt::variable("T_TOTAL").is_number(), "the total stays a number");
  if (!whole || run->errors != errors) return;
  FileView v = view_file();
  if (!v.valid) return;
  Model m(v);
  require_at(m.end(m.visible_records().empty()), "a whole total ends at the end-of-table position");
  std::vector<int> positions;
  for (const std::string& name : names) positions.push_back(rt::FIELDPOS(name));
  ExpectedTotal want = expected_total(v, m, positions);
  double total = rt::variable("T_TOTAL").num();
  if (want.kind == ExpectedTotal::Kind::kExact) {
    require(total == want.exact, "the total is exact");
  } else if (want.kind == ExpectedTotal::Kind::kClose && want.magnitude < 1e300L) {
    require(std::fabs(total - want.value) <= 1e-9L * want.magnitude,
            "the total of wide numbers is close to the sum");
  }
}

void eval_read(Bytes& in) {
  uint8_t flags = in.u8();
  int64_t arg = static_cast<int8_t>(in.u8());
  std::vector<int64_t> visited;
  bool hide = rt::SET_DELETED();
  auto block = [&] {
    visited.push_back(rt::RECNO());
    // Only a scan from the top filters every record; the others start where the table stands.
    require(!hide || !rt::DELETED() || (flags & 30), "DBEVAL visits no marked record");
    if (visited.size() <= kMaxReadVisits) read_every_field();
  };
  std::function<bool()> for_condition, while_condition;
  if (flags & 1) for_condition = [] { return rt::RECNO() % 2 == 1; };
  if (flags & 2) while_condition = [arg] { return rt::RECNO() <= arg + 3; };
  std::optional<int64_t> next, record;
  if (flags & 4) next = arg;
  if (flags & 8) record = arg;
  bool rest = (flags & 16) != 0;
  int errors = run->errors;
  rt::DBEVAL(block, for_condition, while_condition, next, record, rest);
  for (size_t i = 1; i < visited.size(); ++i) require(visited[i] > visited[i - 1], "DBEVAL goes forward");
  if ((flags & 31) != 0 || run->errors != errors) return;
  FileView v = view_file();
  if (!v.valid) return;
  Model m(v);
  require(visited == m.visible_records(), "DBEVAL visits every visible record");
  require_at(m.end(visited.empty()), "DBEVAL leaves the table at the end-of-table position");
}

void remember_header() {
  if (run->file->bytes.size() >= rt::dbf::kHeaderSize)
    run->header = run->file->bytes.substr(0, rt::dbf::kHeaderSize);
}

uint32_t header_count() {
  const std::string& b = run->file->bytes;
  uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<uint8_t>(b[4 + static_cast<size_t>(i)]);
  return n;
}

// DBEVAL whose block changes the table under the scan.
void eval_changing(Bytes& in) {
  uint8_t pick = in.u8();
  std::string name = field_name(in);
  double number = number_value(in);
  int budget = 1 + in.u8() % 16;
  rt::DBEVAL([&] {
    if (budget-- <= 0) return;
    int errors = run->errors;
    switch (pick % 6) {
      case 0:
        if (int p = rt::FIELDPOS(name)) rt::FIELDPUT(p, rt::Value(rt::FIELDNUM(p) + number));
        break;
      case 1:
        rt::DBDELETE();
        break;
      case 2:
        rt::DBAPPEND();
        if (run->errors == errors && rt::USED()) run->header_due = true;
        break;
      case 3:
        rt::DBSKIP(static_cast<int8_t>(pick) / 8);
        break;
      case 4:
        rt::DBZAP();
        if (run->errors == errors && rt::USED()) {
          run->header_due = false;
          run->foreign_records.clear();
          remember_header();
        }
        break;
      default:
        rt::DBCLOSEALL();
        run->header_due = false;
        break;
    }
    check_position();
  });
}

// Opens ITENS as the program does, or in the mode the input asks.
void open_table(bool new_area, bool shared, bool read_only) {
  bool ok = rt::DBUSEAREA(new_area, "", "ITENS", "", shared, read_only);
  require(ok == rt::USED(), "DBUSEAREA says whether a table is open");
  if (ok) run->read_only = read_only;
  // The checks follow one table at a time: a fresh one, or none.
  if (run->live_files == 0 || (ok && run->live_files == 1)) run->header_due = false;
  if (ok && run->live_files == 1) {
    remember_header();
    run->appended = false;
    run->foreign = false;
    run->foreign_records.clear();
  }
}

void reopen_checked(Bytes& in) {
  uint8_t mode = in.u8();
  bool single = checks_apply();
  bool was_open = rt::USED();
  int64_t count = rt::LASTREC();
  bool due = run->header_due;
  FileView v = view_file();
  int errors = run->errors;
  rt::DBCLOSEALL();
  require(!rt::USED() && run->live_files == 0, "DBCLOSEALL closes every table");
  run->header_due = false;
  bool clean = was_open && single && run->errors == errors && !run->faulted && !run->foreign;
  if (was_open && single && run->errors == errors && !run->faulted && !run->foreign_records.empty()) {
    require(foreign_records_kept(), "a close keeps the records another program added");
  }
  if (clean) {
    const std::string& b = run->file->bytes;
    if (due && v.header_length != 0 && v.record_length != 0) {
      require(b.size() == v.header_length + static_cast<uint64_t>(count) * v.record_length + 1 &&
                  b.back() == rt::dbf::kEndMark && header_count() == count,
              "a close after appends rewrites the header, the end mark and the cut");
      rt::CivilDate today = rt::civil(rt::DATE());
      require(static_cast<uint8_t>(b[1]) == today.year - 1900 && b[2] == today.month && b[3] == today.day,
              "the rewritten header carries the day");
    } else if (!due) {
      require(b.compare(0, rt::dbf::kHeaderSize, run->header) == 0,
              "a close without appends leaves the header");
    }
  }
  bool read_only = (mode & 3) == 3;
  bool shared = (mode & 3) == 2;
  bool new_area = (mode & 4) == 0;
  int failing = run->failing_opens;
  errors = run->errors;
  open_table(new_area, shared, read_only);
  if (clean && failing == 0) {
    require(rt::USED() && run->errors == errors, "what the driver closed it opens again");
    require(rt::LASTREC() == count, "a table keeps its records over a close");
  }
}

void fault(Bytes& in) {
  uint8_t pick = in.u8();
  rt::MemoryFile::State& s = *run->file;
  run->faulted = true;
  switch (pick % 7) {
    case 0:
      s.write_budget = in.u16();
      s.write_error = (pick & 8) ? EIO : ENOSPC;
      break;
    case 1:
      s.read_fault_at = in.u16();
      s.read_error = EIO;
      break;
    case 2:
      s.truncate_error = EIO;
      break;
    case 3:
      s.size_error = EIO;
      break;
    case 4:
      run->failing_opens = 1 + in.u8() % 3;
      run->open_errno = (pick & 8) ? EACCES : ENOENT;
      break;
    case 5:
      run->retries_left = in.u8() % 4;
      break;
    default:
      s.write_budget = std::numeric_limits<uint64_t>::max();
      s.read_fault_at = std::numeric_limits<uint64_t>::max();
      s.truncate_error = 0;
      s.size_error = 0;
      break;
  }
}

// Another program changes the file behind the table's back: appends whole
// records (over the end mark, which it puts back or not), cuts the file, or
// leaves part of a record at the end.
void foreign_change(Bytes& in) {
  uint8_t pick = in.u8();
  std::string& b = run->file->bytes;
  if (b.size() < rt::dbf::kHeaderSize) return;
  size_t header_length = u16_at(b, 8), record_length = u16_at(b, 10);
  if (record_length == 0 || b.size() < header_length) return;
  run->foreign = true;
  size_t whole = header_length + (b.size() - header_length) / record_length * record_length;
  switch (pick % 3) {
    case 0: {
      b.resize(whole);
      std::string records;
      for (int i = 0; i <= (pick >> 2) % 4; ++i) {
        std::string r(record_length, static_cast<char>('A' + i));
        r[0] = rt::dbf::kLive;
        records += r;
      }
      if (checks_apply()) {
        run->foreign_at = b.size();
        run->foreign_records = records;
      }
      b += records;
      if (pick & 0x40) b += rt::dbf::kEndMark;
      break;
    }
    case 1: {
      size_t records = (b.size() - header_length) / record_length;
      b.resize(header_length + (records == 0 ? 0 : in.u8() % records) * record_length);
      run->foreign_records.clear();
      break;
    }
    default:
      b.resize(whole);
      b += std::string(1 + in.u8() % (record_length - 1 + 1), 'P');
      break;
  }
}

// The rules about the file itself, after every step: syncs are noted, and once
// the table has written an added record the header counts every record; with
// durable writes the count that covers a new record is written only once the
// record is on the device.
void check_file_rules(Op op, uint32_t count_before) {
  if (!checks_apply() || run->foreign || !run->appended || rt::LASTREC() > kMaxModelRecords) return;
  int64_t in_file = records_in_file();
  if (in_file == rt::LASTREC())
    require(header_count() == in_file, "the header's count follows an added record at once");
  // A movement or an append writes at most the waiting record and its count;
  // other steps may write more records after them.
  const bool one_record = op <= kGoTo || op == kAppend;
  if (run->durable && one_record && header_count() > count_before)
    require(io_count() - run->file->io_at_sync == 1, "a durable added record is synced before its count");
}

// Whether the table counts the records another program added: from then on
// they are its records, which it may change.
bool foreign_records_counted() {
  const std::string& b = run->file->bytes;
  if (run->foreign_records.empty() || b.size() < rt::dbf::kHeaderSize) return false;
  size_t header_length = u16_at(b, 8), record_length = u16_at(b, 10);
  if (record_length == 0 || run->foreign_at < header_length) return false;
  auto last =
      static_cast<int64_t>((run->foreign_at + run->foreign_records.size() - header_length) / record_length);
  return rt::USED() && rt::LASTREC() >= last;
}

void step(Op op, Bytes& in) {
  if (checks_apply() && foreign_records_counted()) {
    require(foreign_records_kept(), "the table counts the records another program added as they are");
    run->foreign_records.clear();
  }
  FileView v = view_file();
  const uint32_t count_before = run->file->bytes.size() >= rt::dbf::kHeaderSize ? header_count() : 0;
  std::optional<Model> model;
  if (v.valid && op <= kGoTo) model.emplace(v);
  int errors = run->errors;
  auto clean = [&] { return model && run->errors == errors; };
  switch (op) {
    case kGoTop:
      rt::DBGOTOP();
      if (clean()) require_at(model->top(), "DBGOTOP stands on the first visible record");
      break;
    case kGoBottom:
      rt::DBGOBOTTOM();
      if (clean()) require_at(model->bottom(), "DBGOBOTTOM stands on the last visible record");
      break;
    case kSkipSmall:
    case kSkipLarge: {
      static const int64_t kLarge[] = {std::numeric_limits<int64_t>::max(),
                                       std::numeric_limits<int64_t>::min(),
                                       std::numeric_limits<int64_t>::min() + 1,
                                       1000000,
                                       -1000000,
                                       0};
      int64_t count = op == kSkipSmall ? static_cast<int8_t>(in.u8()) : kLarge[in.u8() % 6];
      rt::DBSKIP(count);
      if (clean()) require_at(model->skip(count), "DBSKIP passes over hidden records");
      break;
    }
    case kGoTo: {
      uint8_t pick = in.u8();
      int64_t last = rt::LASTREC();
      static const int64_t kEdge[] = {0, -1, std::numeric_limits<int64_t>::max(),
                                      std::numeric_limits<int64_t>::min()};
      int64_t n = pick < 200 ? pick - 2 : pick < 240 ? last + (pick - 200) % 3 : kEdge[pick % 4];
      rt::DBGOTO(n);
      if (clean()) require_at(model->go_to(n), "DBGOTO reaches any record, marked or not");
      break;
    }
    case kReadFields:
      read_every_field();
      break;
    case kEvalRead:
      eval_read(in);
      break;
    case kEvalSum:
      eval_sum(in);
      break;
    case kAppend: {
      int64_t last = rt::LASTREC();
      // With no added record waiting, the append writes at most a changed record in its place.
      bool nothing_added = checks_apply() && records_in_file() == last;
      size_t length = run->file->bytes.size();
      rt::DBAPPEND();
      if (run->errors == errors && rt::USED()) {
        run->header_due = true;
        run->appended = true;
        if (checks_apply()) {
          require(rt::LASTREC() == records_in_file() + 1,
                  "an added record goes after every record the file holds");
          if (nothing_added)
            require(run->file->bytes.size() == length, "DBAPPEND writes no record by itself");
          if (!run->foreign_records.empty()) {
            require(foreign_records_kept(), "an append keeps the records another program added");
            run->foreign_records.clear();  // counted now: the table may change them
          }
          last = rt::LASTREC() - 1;
          require(rt::LASTREC() == last + 1 && rt::RECNO() == last + 1 && !rt::Eof() && !rt::DELETED(),
                  "DBAPPEND adds a live record and stands on it");
          for (int i = 1; i <= rt::FCOUNT(); ++i) {
            rt::FieldInfo f = rt::FIELDINFO(i);
            rt::Value value = rt::FIELDGET(i);
            bool blank = value.is_text()     ? value.text() == std::string(static_cast<size_t>(f.width), ' ')
                         : value.is_number() ? value.num() == 0
                         : value.is_date()   ? value.date().empty()
                                             : value.is_logical() && !value.logical();
            require(blank, "an appended record is blank");
          }
        }
      }
      break;
    }
    case kAssignNumber: {
      std::string name = field_name(in);
      if (!name.empty()) assign_and_check(name, rt::Value(number_value(in)));
      break;
    }
    case kAssignText: {
      std::string name = field_name(in);
      uint8_t length = in.u8();
      std::string text = in.text(length < 200 ? length % 40 : static_cast<size_t>(length) * 3);
      if (!name.empty()) assign_and_check(name, rt::Value(text));
      break;
    }
    case kAssignDate: {
      std::string name = field_name(in);
      if (!name.empty()) assign_and_check(name, rt::Value(date_value(in)));
      break;
    }
    case kAssignOther: {
      std::string name = field_name(in);
      uint8_t pick = in.u8();
      rt::Value value = pick % 4 == 0   ? rt::Value()
                        : pick % 4 == 1 ? rt::Value((pick & 8) != 0)
                        : pick % 4 == 2 ? rt::Value(rt::make_array({rt::Value(1)}))
                                        : rt::Value(rt::Number{number_value(in), 5, 2});
      if (!name.empty()) assign_and_check(name, value);
      rt::FIELDPUT(in.u8() % (rt::FCOUNT() + 2), value);
      break;
    }
    case kDelete: {
      bool at_end = rt::Eof();
      int64_t recno = rt::RECNO();
      rt::DBDELETE();
      if (rt::USED() && run->errors == errors) {
        require(rt::RECNO() == recno, "DBDELETE does not move");
        require(rt::DELETED() == !at_end, "DBDELETE marks the current record, nothing at the end");
      }
      break;
    }
    case kZap:
      rt::DBZAP();
      if (rt::USED() && run->errors == errors) {
        run->header_due = false;
        run->foreign_records.clear();
        require(rt::LASTREC() == 0 && rt::Eof() && rt::Bof(), "DBZAP leaves no record");
        if (checks_apply() && v.header_length != 0) {
          const std::string& b = run->file->bytes;
          require(b.size() == v.header_length + 1u && b.back() == rt::dbf::kEndMark && header_count() == 0,
                  "DBZAP rewrites the header and cuts after the end mark");
          remember_header();
        }
      }
      break;
    case kReopen:
      reopen_checked(in);
      break;
    case kSetDeleted:
      rt::SET_DELETED((in.u8() & 1) != 0);
      break;
    case kFault:
      fault(in);
      break;
    case kEvalChanging:
      eval_changing(in);
      // The scan's first movement may have counted them, and the scan changed them.
      if (foreign_records_counted()) run->foreign_records.clear();
      break;
    case kOpenAgain: {
      uint8_t mode = in.u8();
      open_table((mode & 4) == 0, (mode & 1) != 0, (mode & 2) != 0);
      break;
    }
    case kExpression: {
      uint8_t length = in.u8() % 24;
      rt::Expression e = rt::Expression::compile(length == 0 ? "QTD*PRECO" : in.text(length));
      (void)e.evaluate();
      break;
    }
    case kSync: {
      int syncs = run->file->syncs;
      bool written = io_count() != run->file->io_at_sync;
      bool single = checks_apply();
      rt::sync_tables();
      if (single && run->errors == errors)
        require(run->file->syncs - syncs == (written ? 1 : 0), "one sync after writes, none without");
      break;
    }
    case kForeign:
      foreign_change(in);
      break;
    case kNameGone:
      run->faulted = true;
      run->file->named_error = run->file->named_error ? 0 : ENOENT;
      break;
    case kSyncFails:
      run->faulted = true;
      run->file->sync_error = run->file->sync_error ? 0 : EIO;
      break;
    case kDurable:
      run->durable = !run->durable;
      rt::set_durable_writes(run->durable);
      break;
    case kLateOpEnd:
      break;
  }
  check_position();
  check_file_rules(op, count_before);
}

// The records the driver counts in `bytes` and their bytes, or nullopt when it
// refuses them as a table.
std::optional<std::pair<int64_t, std::string>> driver_records(const std::string& bytes) {
  auto state = std::make_shared<rt::MemoryFile::State>();
  state->bytes = bytes;
  rt::Table::Opened t =
      rt::Table::open(std::make_unique<rt::MemoryFile>(state), "ITENS.dbf", true, false, false);
  if (!t.table) return std::nullopt;
  const int64_t n = t.table->lastrec();
  return std::pair{n, bytes.substr(u16_at(bytes, 8), static_cast<size_t>(n) * u16_at(bytes, 10))};
}

// --repair's two promises on `bytes`: the records the driver counts are the
// same after a repair, byte for byte, and a repair of the repaired file
// changes nothing.
void check_repair(const std::string& bytes) {
  const auto before = driver_records(bytes);
  auto state = std::make_shared<rt::MemoryFile::State>();
  state->bytes = bytes;
  rt::MemoryFile file(state);
  pedido::cli::Findings quiet;
  pedido::cli::TableCheck check = pedido::cli::check_table(file, "ITENS.dbf", rt::CodePage::k437, quiet);
  require(check.readable == before.has_value(), "the check reads what the driver reads");
  if (!check.readable) return;
  auto noted = [](const std::string& line) { require(!line.empty(), "a repair names each change"); };
  require(pedido::cli::repair_table(file, check, rt::DATE(), noted) == 0, "a repair in memory succeeds");
  require(driver_records(state->bytes) == before, "a repair keeps the records the driver counts");
  const std::string repaired = state->bytes;
  pedido::cli::Findings again;
  pedido::cli::TableCheck second = pedido::cli::check_table(file, "ITENS.dbf", rt::CodePage::k437, again);
  require(second.readable && !pedido::cli::needs_repair(second), "a repaired table needs no repair");
  require(second.records == check.records && second.live == check.live,
          "a repair keeps the count and the live");
  require(pedido::cli::repair_table(file, second, rt::DATE(), noted) == 0 && state->bytes == repaired,
          "a second repair changes nothing");
}

// The script for an input that is all table: every operation once, the
// handler answering Retry once, marked records hidden.
const uint8_t kScript[] = {
    0x09,  // flags: one retry, marked records hidden
    kReadFields,
    kGoBottom,
    kReadFields,
    kSkipSmall,
    0xFF,
    kSkipSmall,
    0x01,
    kGoTo,
    3,
    kGoTo,
    201,
    kEvalRead,
    0,
    kEvalSum,
    0,
    kAppend,
    kAssignNumber,
    1,
    4,
    kAssignText,
    2,
    18,
    'P',
    'r',
    'o',
    'd',
    'u',
    't',
    'o',
    ' ',
    '0',
    '0',
    '0',
    '0',
    '0',
    '0',
    '0',
    '0',
    '0',
    '1',
    kAssignNumber,
    3,
    6,
    kAssignNumber,
    4,
    0,
    kAssignDate,
    5,
    0,
    0xE8,
    0x07,
    3,
    5,
    kEvalSum,
    0,
    kDelete,
    kSkipSmall,
    1,
    kSetDeleted,
    0,
    kGoTop,
    kEvalSum,
    0,
    kExpression,
    0,
    kReopen,
    0,
    kZap,
    kAppend,
    kReopen,
    0,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run state;
  state.file = std::make_shared<rt::MemoryFile::State>();
  run = &state;
  const uint8_t* ops = kScript;
  size_t ops_size = sizeof kScript;
  size_t table_size = size;
  if (size >= 3 && data[size - 1] == kTrailerMark) {
    size_t n = static_cast<size_t>(data[size - 3] | data[size - 2] << 8);
    if (n <= size - 3) {
      table_size = size - 3 - n;
      ops = data + table_size;
      ops_size = n;
    }
  }
  state.file->bytes.assign(reinterpret_cast<const char*>(data), table_size);

  rt::Runtime runtime;  // each input starts from a fresh runtime
  rt::set_clock([] { return rt::make_date(2024, 3, 5); });
  check_repair(state.file->bytes);
  rt::set_file_opener(open_held);
  rt::set_error_handler(answer);

  Bytes in(ops, ops_size);
  uint8_t flags = in.u8();
  // Growing costs a thousand times a small table's run: kept for a few inputs.
  if ((flags & 0x80) && in.u8() == kGrowMark) {
    grow(state.file->bytes, kGrownBytes);
    state.grown = true;
  }
  state.retries_left = flags & 7;
  rt::SET_DELETED((flags & 8) != 0);
  open_table((flags & 0x40) == 0, (flags & 0x30) == 0x20, (flags & 0x30) == 0x30);
  check_position();
  for (int i = 0; i < kMaxOps && !in.empty(); ++i) step(op_of(in.u8()), in);

  // A quiet close (a signal, Quit) drops an added record still waiting to be written.
  bool single = checks_apply() && !run->foreign;
  int64_t last = rt::LASTREC();
  bool waiting = single && records_in_file() + 1 == last;
  rt::close_all_quietly();
  if (single && !run->faulted) {
    require(records_in_file() == (waiting ? last - 1 : last), "a quiet close drops the added record waiting");
  }
  require(state.live_files == 0, "closing lets every file go");
  check_repair(state.file->bytes);
  run = nullptr;
  return 0;
}
