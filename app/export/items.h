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

// Why the table file `name` (as the user names it: "/tmp/ITENS.dbf") could
// not be opened: "ITENS.dbf is in use by another program" when another program
// holds it, else the system's reason, "ITENS.dbf: No such file or directory".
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

// Where an export finds the five fields of an item: positions from 1.
struct ItemFields {
  int cod = 0, descricao = 0, preco = 0, qtd = 0, data = 0;
};

// Finds the five fields in `table`, each by its name, once, of its type, and
// none of the numbers wider than an export carries. On failure returns why,
// in the words an export refuses the table with ("no numeric field COD", "two
// fields named COD", too_wide_for_export's); else empty.
std::string find_item_fields(const rt::Table& table, ItemFields& fields);

// A numeric field's text and decimals, as an export reads it.
struct NumberText {
  std::string_view name;
  std::string_view text;
  int decimals = 0;
};

// Reads COD, PRECO and QTD (as the driver wrote them: field_problem is empty)
// into `item` and works out its line total. On failure returns why, in the
// words an export stops with ("the total has more digits than an export can
// carry"); else empty.
std::string exact_item_numbers(const NumberText& cod, const NumberText& preco, const NumberText& qtd,
                               Item& item);

// The longest text a worksheet cell holds, in bytes of UTF-8.
inline constexpr size_t kCellTextBytes = 32767;

// Why a workbook cannot hold the description `utf8`, or empty.
std::string description_problem(std::string_view utf8);

class ItemReader {
 public:
  // Opens ITENS.dbf in the current directory for shared reading. On failure
  // returns null and sets `error` to one line (without the program's name):
  // "ITENS.dbf is in use by another program" while the editor holds it, the
  // system's reason when the file cannot be opened, the message the editor's
  // error box would show, or why the fields are not the ones an export reads
  // (find_item_fields). `shown_name` is the table as the user names it, for
  // the message.
  static std::unique_ptr<ItemReader> open(std::string& error, const std::string& shown_name = "ITENS.dbf");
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
  ItemFields fields_;
  int description_width_ = 0;
  bool started_ = false;
  Decimal total_;
  std::string failure_;
};

}  // namespace pedido::exports
