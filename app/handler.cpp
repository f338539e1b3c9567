// F_QOR, the browse's user function, with its two helpers: the message line
// (F_QOR_MSG) and the reset of the last key (F_QOR_KEY).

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

// T_TOTAL := 0, then DBEVAL with a block that adds PRECO * QTD of every visible
// item to T_TOTAL. The block is the runtime's compiled form of that addition:
// exact to the cent however many items there are, and spread over the cores.
void total_the_order() {
  rt::assign("T_TOTAL", 0);
  static const rt::ProductSumBlock add_item_amount("T_TOTAL", {"PRECO", "QTD"});
  rt::DBEVAL(add_item_amount, {}, {}, {}, {}, false);
}

}  // namespace

rt::DbeditResult F_QOR(const rt::Value& /*mode*/, const rt::Value& /*column*/) {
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
  if (last == rt::key::kEsc) return rt::kDbeditStop;
  return rt::kDbeditGoOn;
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
  rt::define_dbedit_function("F_QOR", [](rt::DbeditMode mode, int column) { return F_QOR(mode, column); });
  rt::define_routine("F_QOR_BUSCA", [](const std::vector<rt::Value>&) { return rt::Value(F_QOR_BUSCA()); });
}

}  // namespace pedido
