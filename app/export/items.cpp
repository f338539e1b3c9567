// Reading the live items: the table driver's own open (so a damaged file is
// refused for the same reasons the editor gives) and its visible-record scan.
#include "app/export/items.h"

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
  if (in_use) return text_format(_("%s is in use by another program"), name.c_str());
  return error_line(rt::Error::open(name, rt::os_code_from_errno(os_errno)));
}

std::string too_wide_for_export(const rt::FieldInfo& field) {
  if (field.type != rt::FieldType::Numeric || digit_positions(field) <= kExportDigits) return {};
  return field.name + " is N(" + std::to_string(field.width) + "," + std::to_string(field.decimals) +
         "), wider than the " + std::to_string(kExportDigits) + " digits an export can carry";
}

bool exact_number(std::string_view text, int decimals, Decimal& out) {
  std::optional<Decimal> number = rt::read_decimal(text, decimals);
  if (!number) return false;
  out = *number;
  return true;
}

std::unique_ptr<ItemReader> ItemReader::open(std::string& error) {
  const std::string name(kTableFile);
  rt::OpenedFile opened = rt::open_table_file(name, rt::Access::kReadOnly, rt::Sharing::kShared);
  if (!opened.file) {
    error = open_failure_line(name, opened.in_use, opened.error);
    return nullptr;
  }
  rt::Table::Opened t = rt::Table::open(std::move(opened.file), name, true, false, true);
  if (!t.table) {
    error = error_line(t.error);
    return nullptr;
  }
  std::unique_ptr<ItemReader> reader(new ItemReader());
  rt::Table& table = *t.table;
  struct Wanted {
    const char* name;
    rt::FieldType type;
    int* position;
  };
  const Wanted wanted[] = {{"COD", rt::FieldType::Numeric, &reader->cod_},
                           {"DESCRICAO", rt::FieldType::Character, &reader->descricao_},
                           {"PRECO", rt::FieldType::Numeric, &reader->preco_},
                           {"QTD", rt::FieldType::Numeric, &reader->qtd_},
                           {"DATA", rt::FieldType::Date, &reader->data_}};
  for (const Wanted& w : wanted) {
    *w.position = table.field_pos(w.name);
    if (*w.position == 0 || table.field(*w.position).type != w.type) {
      error = text_format(w.type == rt::FieldType::Numeric ? _("%s: no numeric field %s")
                          : w.type == rt::FieldType::Date  ? _("%s: no date field %s")
                                                           : _("%s: no character field %s"),
                          name.c_str(), w.name);
      return nullptr;
    }
    if (std::string wide = too_wide_for_export(table.field(*w.position)); !wide.empty()) {
      error = name + ": " + wide;
      return nullptr;
    }
  }
  reader->description_width_ = table.field(reader->descricao_).width;
  const int decimals = table.field(reader->preco_).decimals + table.field(reader->qtd_).decimals;
  reader->total_ = {0, decimals};
  reader->table_ = std::move(t.table);
  return reader;
}

ItemReader::~ItemReader() = default;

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
  const std::string where = std::string(kTableFile) + ": record " + std::to_string(item.record) + ": ";
  // A field --check would report holds no value an export could print.
  for (int position : {cod_, preco_, qtd_, data_}) {
    if (std::string problem = field_problem(t.field(position), t.field_text(position)); !problem.empty()) {
      failure_ = where + shown(t.field(position).name) + " " + problem + "; try 'pedido --check'";
      return false;
    }
  }
  auto number = [&](int position, Decimal& out) {
    if (exact_number(t.field_text(position), t.field(position).decimals, out)) return true;
    failure_ =
        where + text_format(_("%s has more digits than an export can carry"), t.field(position).name.c_str());
    return false;
  };
  if (!number(cod_, item.cod) || !number(preco_, item.preco) || !number(qtd_, item.qtd)) return false;
  std::string_view description = t.field_text(descricao_);
  while (!description.empty() && (description.back() == ' ' || description.back() == '\0'))
    description.remove_suffix(1);
  item.descricao.assign(description);
  std::optional<Decimal> total = rt::product(item.preco, item.qtd);
  std::optional<Decimal> order = total ? rt::sum(total_, *total) : std::nullopt;
  if (!order) {
    failure_ = where + _("the total has more digits than an export can carry");
    return false;
  }
  item.total = *total;
  total_ = *order;
  item.data = rt::date_from_dbf(t.field_text(data_));
  return true;
}

}  // namespace pedido::exports
