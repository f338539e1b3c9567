// The entry form, one line under the grid, and the product suggestion that
// fills in description, price and date when the user leaves the code field.
// With a catalogue (app/catalog) the suggestion is the product with the code
// typed, a code it lacks keeps the user in the field, and F2 in the code field
// lists the products to choose from.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "app/catalog/catalog.h"
#include "app/pedido.h"
#include "app/product_list.h"
#include "runtime/console/colors.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/core/call_stack.h"
#include "runtime/core/names.h"
#include "runtime/core/random.h"
#include "runtime/core/routines.h"
#include "runtime/core/variables.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "runtime/text/strings.h"
#include "runtime/widgets/get.h"
#include "runtime/widgets/readmodal.h"

namespace pedido {

namespace {

// Appends a field at the cursor to GETLIST and shows it at once.
void add_field(std::string_view variable, const rt::Value& picture, std::function<bool()> valid,
               std::function<bool()> when) {
  rt::getlist().push_back(rt::GET({}, variable, picture, std::move(valid), std::move(when)));
  rt::getlist().back()->display();
}

constexpr std::string_view kMessage = "Incluindo produto...";
constexpr std::string_view kMessageWithCatalogue = "Incluindo produto...   <F2> lista de produtos";

int description_width() { return static_cast<int>(rt::LEN(rt::FIELD("DESCRICAO"))); }

// F2 in the code field: the product chosen from the list becomes the code, and
// the field is left as Enter leaves it, so the lookup fills in the rest.
void list_products(const std::string& variable) {
  const catalog::Catalog* products = catalog::catalog_in_use();
  if (!products || rt::canonical_name(variable) != rt::canonical_name("M_COD")) return;
  std::optional<int> code = pick_product(*products, description_width());
  if (!code) return;
  rt::assign("M_COD", static_cast<double>(*code));
  rt::Get* field = rt::GETACTIVE();
  field->set_focus();
  field->leave_as_enter();
}

// "Produto não cadastrado" on the message line until the next key, which is
// left for the read; then the form's own message again. Code page 437 has no
// ã, so the text is written in code page 1252.
void not_in_catalogue() {
  rt::DISPOUTAT(rt::MAXROW(), 0, rt::PADC("Produto n\xE3o cadastrado", rt::MAXCOL() + 1),
                *rt::parse_color_pair("0/07"), rt::Glyphs::kLatin);
  rt::wait_for_key();
  F_QOR_MSG(kMessageWithCatalogue);
}

bool look_up(const catalog::Catalog& products) {
  double code = rt::variable("M_COD").num();
  const catalog::Product* p = code == std::trunc(code) && std::abs(code) <= catalog::kHighestCode
                                  ? products.find(static_cast<int>(code))
                                  : nullptr;
  if (!p) {
    not_in_catalogue();
    return false;
  }
  rt::assign("M_DESCR", rt::PADR(products.description(*p), description_width()));
  rt::assign("M_PRECO", catalog::Catalog::price(*p));
  rt::assign("M_DATA", rt::DATE());
  rt::assign("M_QTD", 1);
  return true;
}

}  // namespace

rt::DbeditResult entry_form() {
  const bool with_catalogue = catalog::catalog_in_use() != nullptr;
  F_QOR_MSG(with_catalogue ? kMessageWithCatalogue : kMessage);

  rt::assign("M_COD", static_cast<double>(rt::LASTREC() + 1));
  rt::assign("M_DESCR", rt::SPACE(rt::LEN(rt::FIELD("DESCRICAO"))));
  rt::assign("M_PRECO", 0.0);
  rt::assign("M_QTD", 1);
  rt::assign("M_DATA", rt::DATE());

  int row = static_cast<int>(rt::variable("LF").num()) + 2;
  auto never = [] { return false; };
  rt::DEVPOS(row, 2);
  rt::DEVOUT("Codigo:");
  add_field("m_cod", "9999", [] { return rt::call_routine("F_QOR_BUSCA").logical(); }, {});
  rt::SETPOS(rt::ROW(), rt::COL() + 1);
  add_field("m_descr", {}, {}, never);
  rt::DEVPOS(rt::ROW(), rt::COL() + 1);
  rt::DEVOUT("Preco:");
  add_field("m_preco", "999,999.99", {}, never);
  rt::DEVPOS(rt::ROW(), rt::COL() + 1);
  rt::DEVOUT("Qtd:");
  add_field("m_qtd", "999", {}, {});

  rt::KeyAction outer;
  if (with_catalogue) outer = rt::SETKEY(rt::key::kF2, list_products);
  rt::READMODAL(rt::getlist());
  rt::getlist().clear();
  if (with_catalogue) rt::SETKEY(rt::key::kF2, std::move(outer));

  if (rt::LASTKEY() == rt::key::kEsc) {
    rt::XRESTSCREEN();
    F_QOR_KEY();
    rt::assign("T_INCLUIR", false);
    return rt::kDbeditRefresh;
  }

  rt::DBAPPEND();
  rt::FIELD_ASSIGN("COD", rt::variable("M_COD"));
  rt::FIELD_ASSIGN("DESCRICAO", rt::variable("M_DESCR"));
  rt::FIELD_ASSIGN("PRECO", rt::variable("M_PRECO"));
  rt::FIELD_ASSIGN("QTD", rt::variable("M_QTD"));
  rt::FIELD_ASSIGN("DATA", rt::variable("M_DATA"));
  rt::KEYBOARD("\x1e");  // Ctrl+PgDn: the browse goes to the new item
  rt::assign("T_INCLUIR", true);
  rt::XRESTSCREEN();
  return rt::kDbeditRefresh;
}

bool F_QOR_BUSCA() {
  rt::Frame frame("F_QOR_BUSCA");
  if (const catalog::Catalog* products = catalog::catalog_in_use()) return look_up(*products);
  double next = static_cast<double>(rt::LASTREC() + 1);
  // Cut to the field's width, as storing it would: a field drawn wider than
  // its table field would run over the label after it.
  std::string suggestion = "Produto " + rt::STRZERO(next, 10);
  suggestion.resize(std::min(suggestion.size(), static_cast<size_t>(description_width())));
  rt::assign("M_DESCR", suggestion);
  rt::assign("M_PRECO", next * rt::HB_RANDOM(1, 20));
  // The whole days of the unrounded price: 5.996 gives 5 days.
  rt::assign("M_DATA",
             rt::add_days(rt::DATE(), static_cast<int64_t>(std::trunc(rt::variable("M_PRECO").num()))));
  rt::assign("M_QTD", 1);
  return true;
}

}  // namespace pedido
