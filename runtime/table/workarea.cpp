// The work areas and the table functions the application calls. Each function
// acts on the current area's table and hands a failure to the error handler,
// naming itself in the stack of active routines only when it raises.
#include "runtime/table/workarea.h"

#include <cmath>
#include <memory>
#include <vector>

#include "runtime/core/call_stack.h"
#include "runtime/core/error.h"
#include "runtime/core/names.h"
#include "runtime/core/variables.h"
#include "runtime/table/file.h"
#include "runtime/table/table.h"
#include "runtime/table/table_state.h"

namespace rt {

namespace {

using State = TableState;
using Area = TableState::Area;

State& state() { return table_state(); }

Table* current_table() { return table_state().current_table; }

void refresh_current() {
  State& s = state();
  s.current_table = s.areas[s.current].table.get();
}

// Raises `error` with `function` on the stack of active routines.
Recovery raise_from(std::string_view function, std::source_location where, const Error& error) {
  RuntimeCall call(function, where);
  return raise(error);
}

// Runs `step` until it succeeds, or until the handler gives it up or answers
// what the error does not allow. Returns the failure given up, if any. An empty
// `function` raises from the routine already on the stack (DBEVAL's own steps).
template <class Step>
Failure attempt(std::string_view function, std::source_location where, Step step) {
  for (;;) {
    Failure f = step();
    if (!f) return {};
    Recovery answer = function.empty() ? raise(*f) : raise_from(function, where, *f);
    if (answer != Recovery::Retry || !f->can_retry) return f;
  }
}

// A movement: a read that fails and is given up leaves the table at the
// end-of-table position, following the file as it now is; a failed write
// leaves it where it was.
template <class Step>
bool move(Table* t, std::string_view function, std::source_location where, Step step) {
  Failure given_up = attempt(function, where, step);
  if (given_up && given_up->is(Subcode::kRead)) t->follow_file();
  return !given_up;
}

Error not_in_use(std::string_view operation) { return Error::workarea_not_in_use(std::string(operation)); }

Error unknown_field(std::string_view name) { return Error::unknown_field(canonical_name(name)); }

// The current area's table for `function`, which needs one: without one it
// raises "not in use" from `function` and answers null.
Table* table_for(std::string_view function, std::source_location where) {
  Table* t = current_table();
  if (!t) raise_from(function, where, not_in_use(function));
  return t;
}

// The current table and the position of its field `name`, for a field named in
// an expression: without a table, or without that field, it raises from the
// routine on the stack at `where` and answers a position of 0.
std::pair<Table*, int> field_for(std::string_view name, std::source_location where) {
  Table* t = current_table();
  int position = t ? t->field_pos(name) : 0;
  if (position == 0) {
    set_current_line(static_cast<int>(where.line()));
    raise(t ? unknown_field(name) : not_in_use(canonical_name(name)));
  }
  return {t, position};
}

// The file name as opened: ".dbf" added when the name has no extension.
std::string table_file_name(std::string_view file) {
  std::string name(file);
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".dbf";
  return name;
}

std::string default_alias(const std::string& file_name) {
  size_t slash = file_name.rfind('/');
  std::string base = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
  return canonical_name(base.substr(0, base.rfind('.')));
}

// Closes the table of `area`, raising what fails; the table is gone afterwards.
void close_area(Area& area, std::string_view function, std::source_location where) {
  if (!area.table) return;
  std::unique_ptr<Table> table = std::move(area.table);
  area.alias.clear();
  refresh_current();
  if (Failure f = table->close()) raise_from(function, where, *f);
}

// Stores `value` into field `position`. A number too wide for the field leaves
// asterisks once the handler has seen it (Default is its only way on). An empty
// `function` is an assignment, which names no routine of its own.
void store(Table* t, int position, const Value& value, std::string_view function,
           std::source_location where) {
  Failure f = t->put(position, value);
  if (!f) return;
  if (function.empty()) {
    set_current_line(static_cast<int>(where.line()));
    raise(*f);
  } else {
    raise_from(function, where, *f);
  }
  if (f->is(Subcode::kDataWidth)) t->put_stars(position);
}

}  // namespace

void SET_DELETED(bool on) {
  State& s = state();
  s.hide_deleted = on;
  for (Area& a : s.areas) {
    if (a.table) a.table->set_hide_deleted(on);
  }
}

bool SET_DELETED() { return state().hide_deleted; }

bool DBUSEAREA(bool new_area, std::string_view driver, std::string_view file, std::string_view alias,
               bool shared, bool read_only, std::source_location where) {
  (void)driver;  // one driver serves every name
  State& s = state();
  if (new_area) {
    size_t free = 0;
    while (free < s.areas.size() && s.areas[free].table) ++free;
    if (free == s.areas.size()) s.areas.emplace_back();
    s.current = free;
    refresh_current();
  } else {
    close_area(s.areas[s.current], "DBUSEAREA", where);
  }
  const std::string name = table_file_name(file);
  Access access = read_only ? Access::kReadOnly : Access::kReadWrite;
  Sharing sharing = shared ? Sharing::kShared : Sharing::kExclusive;
  for (;;) {
    Error failure;
    OpenedFile opened = open_table_file(name, access, sharing);
    if (opened.file) {
      Table::Opened t = Table::open(std::move(opened.file), name, read_only, !shared, s.hide_deleted);
      if (t.table) {
        t.table->set_durable(s.durable);
        s.areas[s.current].table = std::move(t.table);
        s.areas[s.current].alias = alias.empty() ? default_alias(name) : canonical_name(alias);
        refresh_current();
        return true;
      }
      failure = t.error;
    } else {
      // A lock held elsewhere is "in use" whatever errno the lock call gave.
      failure = Error::open(name, opened.in_use ? kOsFileInUse : os_code_from_errno(opened.error));
    }
    Recovery answer = raise_from("DBUSEAREA", where, failure);
    if (answer != Recovery::Retry || !failure.can_retry) return false;
  }
}

bool USED() { return current_table() != nullptr; }

void DBCLOSEALL(std::source_location where) {
  State& s = state();
  for (Area& a : s.areas) close_area(a, "DBCLOSEALL", where);
  s.current = 0;
  refresh_current();
}

void set_durable_writes(bool on) {
  State& s = state();
  s.durable = on;
  for (Area& a : s.areas) {
    if (a.table) a.table->set_durable(on);
  }
}

void sync_tables() {
  for (Area& a : state().areas) {
    if (a.table) attempt("", std::source_location::current(), [&] { return a.table->sync(); });
  }
}

void close_all_quietly() noexcept {
  State& s = state();
  for (Area& a : s.areas) {
    if (!a.table) continue;
    a.table->close_quietly();
    a.table.reset();
  }
  s.current = 0;
  s.current_table = nullptr;
}

void DBGOTO(int64_t record, std::source_location where) {
  if (Table* t = current_table()) move(t, "DBGOTO", where, [&] { return t->go_to(record); });
}

void DBGOTOP(std::source_location where) {
  if (Table* t = current_table()) move(t, "DBGOTOP", where, [&] { return t->go_top(); });
}

void DBGOBOTTOM(std::source_location where) {
  if (Table* t = current_table()) move(t, "DBGOBOTTOM", where, [&] { return t->go_bottom(); });
}

void DBSKIP(int64_t count, std::source_location where) {
  if (Table* t = current_table()) move(t, "DBSKIP", where, [&] { return t->skip(count); });
}

int64_t RECNO() {
  Table* t = current_table();
  return t ? t->recno() : 0;
}

int64_t LASTREC() {
  Table* t = current_table();
  return t ? t->lastrec() : 0;
}

bool Eof() {
  Table* t = current_table();
  return t ? t->eof() : true;
}

bool Bof() {
  Table* t = current_table();
  return t ? t->bof() : true;
}

bool DELETED() {
  Table* t = current_table();
  return t && t->deleted();
}

void DBEVAL(const std::function<void()>& block, const std::function<bool()>& for_condition,
            const std::function<bool()>& while_condition, std::optional<int64_t> next,
            std::optional<int64_t> record, bool rest, std::source_location where) {
  RuntimeCall frame("DBEVAL", where);
  Table* t = current_table();
  if (!t) return;
  if (record) {
    if (!move(t, "", where, [&] { return t->go_to(*record); }) || t->eof()) return;
    if (while_condition && !while_condition()) return;
    if (!for_condition || for_condition()) block();
    return;
  }
  if (!rest && !while_condition && !next) {
    if (!move(t, "", where, [&] { return t->go_top(); })) return;
  }
  int64_t remaining = next.value_or(0);
  while ((t = current_table()) != nullptr && !t->eof()) {
    if (next && remaining-- <= 0) break;
    if (while_condition && !while_condition()) break;
    if (!for_condition || for_condition()) block();
    // The block may have closed or replaced the table: then the scan ends.
    if (current_table() != t) break;
    if (t->step_in_block()) continue;
    if (Failure f = t->skip(1)) {
      // The first failure is already in hand: raise it, then retry as asked.
      Recovery answer = raise(*f);
      if (answer != Recovery::Retry || !f->can_retry) {
        if (f->is(Subcode::kRead)) t->follow_file();
        break;
      }
      if (!move(t, "", where, [&] { return t->skip(1); })) break;
    }
  }
}

void DBEVAL(const ProductSumBlock& block, const std::function<bool()>& for_condition,
            const std::function<bool()>& while_condition, std::optional<int64_t> next,
            std::optional<int64_t> record, bool rest, std::source_location where) {
  RuntimeCall frame("DBEVAL", where);
  Table* t = current_table();
  if (!t) return;
  std::vector<int> positions;
  for (const std::string& name : block.fields()) {
    int position = t->field_pos(name);
    if (position == 0) {
      raise_from("", where, unknown_field(name));
      return;
    }
    positions.push_back(position);
  }
  Value& target = variable(block.variable());
  auto add_each_product = [&] {
    DBEVAL(
        [&] {
          double product = 1;
          for (int position : positions) product *= FIELDNUM(position);
          target = target.num() + product;
        },
        for_condition, while_condition, next, record, rest, where);
  };
  if (for_condition || while_condition || next || record || rest) {
    add_each_product();
    return;
  }
  Table::Units units = 0;
  int decimals = 0;
  bool exact = true;
  if (!move(t, "", where, [&] { return t->sum_products(positions, units, decimals, exact); })) return;
  if (!exact) {
    add_each_product();  // numbers too wide to count exactly: added as the block adds them
    return;
  }
  target = target.num() + static_cast<double>(units) / std::pow(10.0, decimals);
}

void DBAPPEND(std::source_location where) {
  if (Table* t = table_for("DBAPPEND", where)) attempt("DBAPPEND", where, [&] { return t->append(); });
}

void DBDELETE(std::source_location where) {
  if (Table* t = table_for("DBDELETE", where)) attempt("DBDELETE", where, [&] { return t->mark_deleted(); });
}

void DBZAP(std::source_location where) {
  if (Table* t = table_for("__DBZAP", where)) attempt("__DBZAP", where, [&] { return t->zap(); });
}

void count_records_again(std::source_location where) {
  Table* t = current_table();
  if (!t) return;
  move(t, "COUNT_RECORDS_AGAIN", where, [&] { return t->count_again(); });
}

bool copy_table_file(const std::string& path, std::source_location where) {
  Table* t = current_table();
  if (!t) return false;
  OpenedStagedFile out = create_staged_file(path);
  if (!out.file) return false;
  int copy_error = 0;
  Failure given_up = attempt("COPY_TABLE_FILE", where, [&] { return t->copy_to(*out.file, copy_error); });
  if (given_up && given_up->is(Subcode::kRead)) t->follow_file();
  return !given_up && copy_error == 0;
}

int FCOUNT() {
  Table* t = current_table();
  return t ? t->field_count() : 0;
}

int FIELDPOS(std::string_view name) {
  Table* t = current_table();
  return t ? t->field_pos(name) : 0;
}

FieldInfo FIELDINFO(int position) {
  Table* t = current_table();
  if (!t || position < 1 || position > t->field_count()) return {};
  return t->field(position);
}

Value FIELDGET(int position) {
  Table* t = table_for("FIELDGET", std::source_location::current());
  if (!t || position < 1 || position > t->field_count()) return {};
  return t->get(position);
}

double FIELDNUM(int position) {
  Table* t = table_for("FIELDGET", std::source_location::current());
  if (!t || position < 1 || position > t->field_count()) return 0;
  return t->get_number(position);
}

void FIELDPUT(int position, const Value& value, std::source_location where) {
  Table* t = table_for("FIELDPUT", where);
  if (!t || position < 1 || position > t->field_count()) return;
  store(t, position, value, "FIELDPUT", where);
}

Value FIELD(std::string_view name, std::source_location where) {
  auto [t, position] = field_for(name, where);
  if (position == 0) return {};
  return t->get(position);
}

void FIELD_ASSIGN(std::string_view name, const Value& value, std::source_location where) {
  auto [t, position] = field_for(name, where);
  if (position != 0) store(t, position, value, "", where);
}

}  // namespace rt
