// The correction form: a framed box over the grid with the quantity and the
// price of the highlighted item, written back unless the read ended with Esc.

#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/core/variables.h"
#include "runtime/table/workarea.h"
#include "runtime/widgets/dispbox.h"
#include "runtime/widgets/get.h"
#include "runtime/widgets/readmodal.h"

namespace pedido {

rt::DbeditResult correction_form() {
  F_QOR_MSG("Alterando preco e qtd...");

  rt::assign("BKP_COR", rt::SETCOLOR());
  rt::SETCOLOR("");
  rt::SCROLL(13, 10, 18, 40);
  rt::DISPBOX(13, 10, 18, 40, 2);
  rt::DEVPOS(13, 15);
  rt::DEVOUT("Alterando QTD e Preco");
  rt::SETCOLOR(rt::variable("BKP_COR").text());

  rt::assign("M_QTD", rt::FIELD("QTD"));
  rt::assign("M_PRECO", rt::FIELD("PRECO"));

  rt::DEVPOS(15, 15);
  rt::DEVOUT("Qtd..:");
  rt::SETPOS(rt::ROW(), rt::COL() + 1);
  rt::getlist().push_back(rt::GET({}, "m_qtd", {}, {}, {}));
  rt::getlist().back()->display();

  rt::DEVPOS(16, 15);
  rt::DEVOUT("Preco:");
  rt::SETPOS(rt::ROW(), rt::COL() + 1);
  rt::getlist().push_back(rt::GET({}, "m_preco", "999,999.99", {}, {}));
  rt::getlist().back()->display();

  rt::READMODAL(rt::getlist());
  rt::getlist().clear();

  if (rt::LASTKEY() != rt::key::kEsc) {
    rt::FIELD_ASSIGN("PRECO", rt::variable("M_PRECO"));
    rt::FIELD_ASSIGN("QTD", rt::variable("M_QTD"));
  }

  F_QOR_KEY();
  rt::XRESTSCREEN();
  return rt::kDbeditRefresh;
}

}  // namespace pedido
