// The check of a table file: everything a run killed midway, a full disk or a
// foreign tool can leave behind, found by reading the file as the table driver
// reads it (the header's count against the whole records, the end mark, the
// bytes after the last record, each record's removal flag and the text of its
// numeric and date fields), and everything that keeps the exports from
// writing the order (the fields they read, numbers and texts wider than they
// carry). Only reads; repair_table puts right what needs no guess.
//
// Findings are handed out as they are found, so a check takes memory for one
// block of records whatever the file holds; of one kind, the first
// kShownPerKind are given in full and the rest only counted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "runtime/console/code_page.h"
#include "runtime/table/dbf_format.h"
#include "runtime/table/file.h"

namespace pedido::cli {

// Where the findings of a check go, one line each, in file order.
class Findings {
 public:
  static constexpr int64_t kShownPerKind = 100;
  using Print = std::function<void(const std::string&)>;
  // `print` may be empty: the findings are then only counted.
  explicit Findings(Print print = {}) : print_(std::move(print)) {}

  // Counts a finding of `kind`; prints line() unless kShownPerKind of that
  // kind were printed already. `more(n)` is the line that says n were held
  // back ("and 7 more records whose PRECO is not a number as written"); it is
  // kept, and called by finish_kinds, so what it refers to must live as long.
  template <class Line, class More>
  void add(int64_t kind, Line&& line, More&& more) {
    ++count_;
    Held& held = held_[kind];
    if (held.shown < kShownPerKind) {
      ++held.shown;
      if (print_) print_(line());
      return;
    }
    if (held.back++ == 0) held.more = std::forward<More>(more);
  }
  // A finding of a kind of its own.
  void add(const std::string& line) {
    ++count_;
    if (print_) print_(line);
  }
  // Prints, for each kind, the line that says how many were held back.
  void finish_kinds();

  int64_t count() const { return count_; }

 private:
  struct Held {
    int64_t shown = 0, back = 0;
    std::function<std::string(int64_t)> more;
  };
  Print print_;
  int64_t count_ = 0;
  std::map<int64_t, Held> held_;
};

struct TableCheck {
  // False when the driver would not open the file as a table at all; `fatal`
  // then holds the editor's error message and nothing else is filled in.
  bool readable = false;
  std::string fatal;

  int64_t problems = 0;  // the findings, those held back included
  int64_t records = 0;   // the records, as the driver counts them
  int64_t live = 0;      // of those, the ones not marked for removal

  // What a repair works from.
  rt::dbf::Header header;
  uint64_t file_size = 0;
  // The driver counts the whole records by the file's length and takes a last
  // one that begins with the end mark or a zero byte for none. When record
  // `records` itself begins so, the one after it must stay for the driver to
  // count it: `spare_record` is then set, and the end mark belongs after it.
  bool spare_record = false;
  uint64_t end_mark_offset = 0;  // header length + (records [+ 1]) × record length
  bool count_stale = false;      // the header's count is not `records`
  enum class End { kEndMark, kNoEndMark, kPartialRecord, kBytesAfterEndMark } end = End::kEndMark;
};

// Reads the whole of `file` (named `name` in messages) and hands each finding
// to `findings`; descriptions are measured in `page` as the exports convert them.
TableCheck check_table(rt::File& file, const std::string& name, rt::CodePage page, Findings& findings);

// "ITENS.dbf: 5 records, 4 live, 2 problems".
std::string check_summary(const TableCheck& check, const std::string& name);

}  // namespace pedido::cli
