// The live items of ITENS.dbf as the exports read them: in file order, marked
// records left out, every number exact (a count of the field's smallest unit,
// never a double), the description as the bytes the table holds. The table is
// read under a shared lock, so the editor (which holds it exclusively) and an
// export never meet; items are read one at a time, so a table of any size
// takes little memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/value.h"
#include "runtime/table/field.h"
#include "runtime/text/decimal.h"

namespace rt {
class Table;
struct Error;
}  // namespace rt

namespace pedido::exports {

inline constexpr std::string_view kTableFile = "ITENS.dbf";

// A failed table operation as one line: the message of the editor's error box
// and its DOS-error text, "Error DBFNTX/1001  Open error: ITENS.dbf (DOS Error 2)".
std::string error_line(const rt::Error& e);

// Why the table file `name` could not be opened: "ITENS.dbf is in use by
// another program" when another program holds it, else the editor's open error.
std::string open_failure_line(const std::string& name, bool in_use, int os_errno);

// Every number of an item is exact: a count of its field's smallest unit.
using rt::Decimal;

struct Item {
  int64_t record = 0;  // its record number in the file, from 1
  Decimal cod;
  std::string descricao;  // the field's bytes in the table's code page, trailing blanks cut
  Decimal preco;          // with PRECO's decimals: integer cents in the shipped table
  Decimal qtd;
  Decimal total;  // preco × qtd, exact, with the decimals of both
  rt::Date data;  // the empty date for a blank date
};

class ItemReader {
 public:
  // Opens ITENS.dbf in the current directory for shared reading. On failure
  // returns null and sets `error` to one line (without the program's name):
  // "ITENS.dbf is in use by another program" while the editor holds it, the
  // message the editor's error box would show, or why the fields are not the
  // ones an export reads (a missing one, one too wide).
  static std::unique_ptr<ItemReader> open(std::string& error);
  ~ItemReader();
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;

  // The next live item; false after the last one, when reading failed, and at
  // an item whose COD, PRECO, QTD or DATA --check would report (field_problem):
  // no value printed for it would be the one the field holds.
  bool next(Item& item);
  // Why next() stopped early, or empty when it reached the end.
  const std::string& failure() const { return failure_; }
  // The sum of the totals of the items read so far; after the last one, the
  // order total the editor shows.
  const Decimal& total() const { return total_; }
  // The width of DESCRICAO in the file.
  int description_width() const { return description_width_; }

 private:
  ItemReader() = default;

  std::unique_ptr<rt::Table> table_;
  int cod_ = 0, descricao_ = 0, preco_ = 0, qtd_ = 0, data_ = 0;  // field positions
  int description_width_ = 0;
  bool started_ = false;
  Decimal total_;
  std::string failure_;
};

// The most digits a number of an exported field may have, so that every
// value it holds is carried exactly: as many as an exact decimal reads.
inline constexpr int kExportDigits = rt::kMaxReadDigits;

// Why the exports refuse a table with `field` among COD, PRECO and QTD
// ("PRECO is N(60,50), wider than the 36 digits an export can carry"), or empty.
std::string too_wide_for_export(const rt::FieldInfo& field);

// The text of a numeric field as the driver reads it, rounded half away from
// zero to `decimals` (rt::read_decimal). False when the number has more
// digits than 36.
bool exact_number(std::string_view text, int decimals, Decimal& out);

}  // namespace pedido::exports
