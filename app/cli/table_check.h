// The check of a table file: everything a run killed midway, a full disk or a
// foreign tool can leave behind, found by reading the file as the table driver
// reads it (the header's count against the whole records, the end mark, the
// bytes after the last record, each record's removal flag and the text of its
// numeric and date fields). Only reads; repair_table puts right what needs no
// guess.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/table/dbf_format.h"
#include "runtime/table/file.h"

namespace pedido::cli {

struct TableCheck {
  // False when the driver would not open the file as a table at all; `fatal`
  // then holds the editor's error message and nothing else is filled in.
  bool readable = false;
  std::string fatal;

  std::vector<std::string> findings;  // one line each, in file order
  int64_t records = 0;                // the records, as the driver counts them
  int64_t live = 0;                   // of those, the ones not marked for removal

  // What a repair works from.
  rt::dbf::Header header;
  uint64_t end_mark_offset = 0;  // header length + records × record length
  uint64_t file_size = 0;
  bool count_stale = false;  // the header's count is not `records`
  enum class End { kEndMark, kNoEndMark, kPartialRecord, kBytesAfterEndMark } end = End::kEndMark;
};

// Reads the whole of `file` (named `name` in messages).
TableCheck check_table(rt::File& file, const std::string& name);

// "ITENS.dbf: 5 records, 4 live, 2 problems".
std::string check_summary(const TableCheck& check, const std::string& name);

}  // namespace pedido::cli
