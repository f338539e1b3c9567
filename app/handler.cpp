// F_QOR, the browse's user function, with its two helpers: the message line
// (F_QOR_MSG) and the reset of the last key (F_QOR_KEY).

#include <cmath>

#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/core/call_stack.h"
#include "runtime/core/routines.h"
#include "runtime/core/variables.h"
#include "runtime/table/workarea.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"

namespace pedido {

namespace {

int number(std::string_view name) { return static_cast<int>(rt::variable(name).num()); }

// The position of a field of the current table; a missing field raises the
// same error as reading it by name would.
int field_position(std::string_view name) {
  int position = rt::FIELDPOS(name);
  if (position == 0) rt::FIELD(name);
  return position;
}

// T_TOTAL := 0, then DBEVAL adding PRECO * QTD of every visible item. The
// field positions and the variable are looked up once, not per record.
//
// Each product of a price with d1 decimals and a quantity with d2 decimals is
// an exact multiple of 10^-(d1+d2), so the sum is kept as a count of those
// units: adding binary doubles instead drifts by cents over millions of items.
void total_the_order() {
  rt::Value& total = rt::assign("T_TOTAL", 0);
  int price = field_position("PRECO");
  int quantity = field_position("QTD");
  int decimals = rt::FIELDINFO(price).decimals + rt::FIELDINFO(quantity).decimals;
  double scale = std::pow(10.0, decimals);
  __extension__ typedef __int128 Units;
  Units units = 0;
  rt::DBEVAL([&] { units += static_cast<Units>(std::llround(rt::FIELDNUM(price) * rt::FIELDNUM(quantity) * scale)); },
             {}, {}, {}, {}, false);
  total = static_cast<double>(units) / scale;
}

}  // namespace

int F_QOR(const rt::Value& /*mode*/, const rt::Value& /*column*/) {
  rt::Frame frame("F_QOR");

  rt::XSAVESCREEN();
  rt::assign("QOR_R", rt::ROW());
  rt::assign("QOR_C", rt::COL());
  rt::assign("BKP_REG", static_cast<double>(rt::RECNO()));

  total_the_order();
  rt::DBGOTO(static_cast<int64_t>(rt::variable("BKP_REG").num()));

  rt::DEVPOS(number("LF") + 2, 64);
  rt::DEVOUT(" " + rt::TRANSFORM(rt::variable("T_TOTAL"), "@ez R$ 999,999.99") + " ", "0/15");
  rt::SETPOS(number("QOR_R"), number("QOR_C"));

  int last = rt::LASTKEY();
  if (last == rt::key::kInsert || rt::variable("T_INCLUIR").logical()) return entry_form();
  if (last == rt::key::kEnter) return correction_form();
  if (last == rt::key::kDel) return remove_one_item();
  if (last == rt::key::kBackspace) return remove_all_items();
  if (last == rt::key::kEsc) return 0;
  return 1;
}

void F_QOR_MSG(std::optional<std::string_view> text) {
  rt::Frame frame("F_QOR_MSG");
  int row = rt::ROW(), col = rt::COL();
  rt::DEVPOS(rt::MAXROW(), 0);
  rt::DEVOUT(rt::PADC(text.value_or(""), rt::MAXCOL() + 1), "0/07");
  rt::SETPOS(row, col);
}

void F_QOR_KEY() {
  rt::Frame frame("F_QOR_KEY");
  rt::KEYBOARD(std::string(1, '\0'));
  rt::INKEY();
}

void register_routines() {
  rt::define_routine("F_QOR", [](const std::vector<rt::Value>& args) {
    rt::Value mode = args.size() > 0 ? args[0] : rt::Value();
    rt::Value column = args.size() > 1 ? args[1] : rt::Value();
    return rt::Value(F_QOR(mode, column));
  });
  rt::define_routine("F_QOR_BUSCA", [](const std::vector<rt::Value>&) { return rt::Value(F_QOR_BUSCA()); });
}

}  // namespace pedido
