// The runtime's table functions, as the application calls them. Each work area
// holds at most one open table; the functions act on the current area. With no
// table in use, RECNO and LASTREC give 0, movements do nothing and field
// access raises an error.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "runtime/core/value.h"
#include "runtime/table/field.h"
#include "runtime/table/sum_block.h"

namespace rt {

// SET DELETED: whether records marked for removal are hidden from movements.
void SET_DELETED(bool on);
bool SET_DELETED();

// Opens `file` (".dbf" appended when it has no extension) in a new work area
// (new_area) or the current one. `driver` and `alias` may be empty: the default
// driver, the file's base name. shared=false asks for exclusive use. Failures
// go to the error handler; the result says whether a table is now open.
bool DBUSEAREA(bool new_area, std::string_view driver, std::string_view file, std::string_view alias,
               bool shared, bool read_only, std::source_location where = std::source_location::current());

// Whether a table is open in the current work area.
bool USED();

// Writes what is pending, rewrites the header when records were added, closes
// every table.
void DBCLOSEALL(std::source_location where = std::source_location::current());

// Whether the tables' writes are to survive a power cut (see Table::set_durable),
// for the tables open now and those opened later. Off by default.
void set_durable_writes(bool on);

// Forces what the tables wrote since the last time to the device, so that a
// change survives a power cut once the screen shows it; a failure goes to the
// error handler. Costs nothing when nothing was written.
void sync_tables();

// Closes every table without ever raising. For the abrupt ways out of the
// program (error handler, signals): a record whose change was interrupted is
// dropped, what was written before is kept, the header brought up to date.
void close_all_quietly() noexcept;

void DBGOTO(int64_t record, std::source_location where = std::source_location::current());
void DBGOTOP(std::source_location where = std::source_location::current());
void DBGOBOTTOM(std::source_location where = std::source_location::current());
void DBSKIP(int64_t count = 1, std::source_location where = std::source_location::current());

int64_t RECNO();
int64_t LASTREC();
bool Eof();      // end-of-file: at the end-of-table position
bool Bof();      // beginning-of-file: a movement ran before the first visible record
bool DELETED();  // the current record carries the removal mark

// Evaluates `block` on every record that qualifies. With no while/next/record
// and rest=false it goes to the top first and visits every visible record to the
// end of the table, where it leaves the table.
void DBEVAL(const std::function<void()>& block, const std::function<bool()>& for_condition = {},
            const std::function<bool()>& while_condition = {}, std::optional<int64_t> next = {},
            std::optional<int64_t> record = {}, bool rest = false,
            std::source_location where = std::source_location::current());

// DBEVAL of a block that adds a product of numeric fields to a variable: the
// same visits and the same end position as the equivalent block, the sum kept
// exact; a scan of the whole table (no conditions, count or record, rest
// false) is spread over several cores.
void DBEVAL(const ProductSumBlock& block, const std::function<bool()>& for_condition = {},
            const std::function<bool()>& while_condition = {}, std::optional<int64_t> next = {},
            std::optional<int64_t> record = {}, bool rest = false,
            std::source_location where = std::source_location::current());

void DBAPPEND(std::source_location where = std::source_location::current());
void DBDELETE(std::source_location where = std::source_location::current());
void DBZAP(std::source_location where = std::source_location::current());

// Writes the pending record, then counts the records of the table in use again
// from its file, so that LASTREC() includes those another program added since.
void count_records_again(std::source_location where = std::source_location::current());

// Writes the pending record, then a copy of the whole file of the table in use
// to `path`, under a temporary name beside it, synced, then renamed over it.
// False when the copy could not be made (nothing changed then: `path` is as it
// was, no temporary file is left); only the table's own failures are raised.
bool copy_table_file(const std::string& path, std::source_location where = std::source_location::current());

// Fields. Positions count from 1; 0 means no such field.
int FCOUNT();
int FIELDPOS(std::string_view name);
FieldInfo FIELDINFO(int position);
// The value of the field on the current record (blank at the end-of-table position).
Value FIELDGET(int position);
// The number in a numeric field, without building a Value (for scans).
double FIELDNUM(int position);
// Stores into the field of the current record; nothing at the end-of-table position.
void FIELDPUT(int position, const Value& value, std::source_location where = std::source_location::current());

// By name: raises BASE/1449 "Unknown field" style errors for a missing field.
Value FIELD(std::string_view name, std::source_location where = std::source_location::current());
void FIELD_ASSIGN(std::string_view name, const Value& value,
                  std::source_location where = std::source_location::current());

}  // namespace rt
