// Reading the live items: the table driver's own open (so a damaged file is
// refused for the same reasons the editor gives) and its visible-record scan.
#include "app/export/items.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "app/export/field_text.h"
#include "app/i18n.h"
#include "runtime/core/error.h"
#include "runtime/table/file.h"
#include "runtime/table/table.h"
#include "runtime/text/date.h"

namespace pedido::exports {

namespace {

// The digits a number of `field` may have: every position but the point's.
int digit_positions(const rt::FieldInfo& field) { return field.width - (field.decimals > 0 ? 1 : 0); }

}  // namespace

std::string error_line(const rt::Error& e) {
  std::string text = rt::error_message(e);
  if (std::string dos = rt::os_error_text(e); !dos.empty()) text += " " + dos;
  return text;
}

std::string open_failure_line(const std::string& name, bool in_use, int os_errno) {
  // The lock is on the table wherever it is: the message names it as the editor does.
  if (in_use)
    return text_format(_("%s is in use by another program"),
                       std::filesystem::path(name).filename().string().c_str());
  // With no errno recorded (0), EIO stands in, because strerror(0) would describe a success.
  return name + ": " + std::strerror(os_errno != 0 ? os_errno : EIO);
}

// The width counts the decimal point, so N(37,2) has 36 digits and passes while N(37,0) has 37 and
// is refused. A field that is not numeric gives an empty answer, which lets find_item_fields ask
// about all five.
std::string too_wide_for_export(const rt::FieldInfo& field) {
  if (field.type != rt::FieldType::Numeric || digit_positions(field) <= kExportDigits) return {};
  return text_format(_("%s is N(%d,%d), wider than the %d digits an export can carry"), field.name.c_str(),
                     field.width, field.decimals, kExportDigits);
}

// `out` is written only on success; after a false it keeps its former value.
bool exact_number(std::string_view text, int decimals, Decimal& out) {
  std::optional<Decimal> number = rt::read_decimal(text, decimals);
  if (!number) return false;
  out = *number;
  return true;
}

// Positions are stored as the fields are found, so after a failure `fields` may be partly filled
// and must not be used.
std::string find_item_fields(const rt::Table& table, ItemFields& fields) {
  struct Wanted {
    const char* name;
    rt::FieldType type;
    int* position;
  };
  const Wanted wanted[] = {{"COD", rt::FieldType::Numeric, &fields.cod},
                           {"DESCRICAO", rt::FieldType::Character, &fields.descricao},
                           {"PRECO", rt::FieldType::Numeric, &fields.preco},
                           {"QTD", rt::FieldType::Numeric, &fields.qtd},
                           {"DATA", rt::FieldType::Date, &fields.data}};
  for (const Wanted& w : wanted) {
    *w.position = table.field_pos(w.name);
    // Position 0 means there is no such field, and testing it first keeps field() from being asked
    // for it. A field of the wrong type gets the same message as a missing one.
    if (*w.position == 0 || table.field(*w.position).type != w.type) {
      return text_format(w.type == rt::FieldType::Numeric ? _("no numeric field %s")
                         : w.type == rt::FieldType::Date  ? _("no date field %s")
                                                          : _("no character field %s"),
                         w.name);
    }
    // The driver reads the first of two, another reader the last: which one
    // holds the item would be a guess.
    for (int p = *w.position + 1; p <= table.field_count(); ++p) {
      if (table.field(p).name == table.field(*w.position).name)
        return text_format(_("two fields named %s"), w.name);
    }
    if (std::string wide = too_wide_for_export(table.field(*w.position)); !wide.empty()) return wide;
  }
  return {};
}

// The numbers are read in the order COD, PRECO, QTD and the first that fails is the one named.
// `item` may then hold some new values beside old ones, so a caller must discard it.
std::string exact_item_numbers(const NumberText& cod, const NumberText& preco, const NumberText& qtd,
                               Item& item) {
  for (auto [field, out] : {std::pair{&cod, &item.cod}, {&preco, &item.preco}, {&qtd, &item.qtd}}) {
    if (!exact_number(field->text, field->decimals, *out))
      return text_format(_("%.*s has more digits than an export can carry"),
                         static_cast<int>(field->name.size()), field->name.data());
  }
  // The units multiply and the decimals add: 12.50 × 3.00 is 1250 × 300 = 375000 with four
  // decimals, 37.5000. Nothing is rounded, so a product that does not fit is refused.
  std::optional<Decimal> total = rt::product(item.preco, item.qtd);
  if (!total) return _("the total has more digits than an export can carry");
  item.total = *total;
  return {};
}

std::string description_problem(std::string_view utf8) {
  // The limit is inclusive and counts bytes, not characters: 32767 bytes pass, and an accented
  // letter such as "ç" uses two of them.
  if (utf8.size() <= kCellTextBytes) return {};
  return text_format(_("DESCRICAO is longer than the %zu bytes a worksheet cell holds"), kCellTextBytes);
}

// `shown_name` serves only the failure to open the file; the later messages name the table by
// kTableFile. An early return destroys whatever was opened so far.
std::unique_ptr<ItemReader> ItemReader::open(std::string& error, const std::string& shown_name) {
  const std::string name(kTableFile);
  rt::OpenedFile opened = rt::open_table_file(name, rt::Access::kReadOnly, rt::Sharing::kShared);
  if (!opened.file) {
    error = open_failure_line(shown_name, opened.in_use, opened.error);
    return nullptr;
  }
  rt::Table::Opened t = rt::Table::open(std::move(opened.file), name, true, false, true);
  if (!t.table) {
    error = error_line(t.error);
    return nullptr;
  }
  std::unique_ptr<ItemReader> reader(new ItemReader());
  rt::Table& table = *t.table;
  if (std::string problem = find_item_fields(table, reader->fields_); !problem.empty()) {
    error = name + ": " + problem;
    return nullptr;
  }
  reader->description_width_ = table.field(reader->fields_.descricao).width;
  const int decimals =
      table.field(reader->fields_.preco).decimals + table.field(reader->fields_.qtd).decimals;
  // The sum starts at zero with the decimals each line total will have, so an order without items
  // still has a total of the right scale: PRECO and QTD with two each give four.
  reader->total_ = {0, decimals};
  reader->table_ = std::move(t.table);
  return reader;
}

// Defined here because the header only declares rt::Table, and destroying the unique_ptr needs the
// complete type.
ItemReader::~ItemReader() = default;

// A false leaves `item` possibly half filled, and failure_ tells the end of the table from an
// error. Once failure_ is set, every later call returns false without touching the table.
bool ItemReader::next(Item& item) {
  if (!table_ || !failure_.empty()) return false;
  rt::Table& t = *table_;
  // The open stands on the first visible record; every later call moves on.
  if (started_ && !t.step_in_block()) {
    if (rt::Failure f = t.skip(1)) {
      failure_ = error_line(*f);
      return false;
    }
  }
  started_ = true;
  if (t.eof()) return false;

  item.record = t.recno();
  const long long record = item.record;
  const char* table_name = kTableFile.data();
  // A field --check would report holds no value an export could print.
  for (int position : {fields_.cod, fields_.preco, fields_.qtd, fields_.data}) {
    // This check comes before any number is read, since exact_item_numbers relies on text the
    // driver wrote.
    if (std::string problem = field_problem(t.field(position), t.field_text(position)); !problem.empty()) {
      // TRANSLATORS: "ITENS.dbf: record 3: PRECO holds '1a.b', not a number as written; try ...".
      failure_ = text_format(_("%s: record %lld: %s %s; try 'pedido --check'"), table_name, record,
                             shown(t.field(position).name).c_str(), problem.c_str());
      return false;
    }
  }
  auto number = [&](int position) {
    return NumberText{t.field(position).name, t.field_text(position), t.field(position).decimals};
  };
  if (std::string problem =
          exact_item_numbers(number(fields_.cod), number(fields_.preco), number(fields_.qtd), item);
      !problem.empty()) {
    failure_ = text_format(_("%s: record %lld: %s"), table_name, record, problem.c_str());
    return false;
  }
  std::string_view description = t.field_text(fields_.descricao);
  // Blanks and NUL bytes are cut from the end only; a description made of nothing else becomes
  // empty.
  while (!description.empty() && (description.back() == ' ' || description.back() == '\0'))
    description.remove_suffix(1);
  item.descricao.assign(description);
  // The new sum is kept aside until it is known to fit, so total() never includes an item that
  // next() refused.
  std::optional<Decimal> order = rt::sum(total_, item.total);
  if (!order) {
    failure_ = text_format(_("%s: record %lld: %s"), table_name, record,
                           _("the total has more digits than an export can carry"));
    return false;
  }
  total_ = *order;
  item.data = rt::date_from_dbf(t.field_text(fields_.data));
  return true;
}

}  // namespace pedido::exports
