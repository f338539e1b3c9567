// Removal of the highlighted item (Del) and of every item (Backspace), each
// after a "SIM"/"NAO" confirmation box.

#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/table/workarea.h"
#include "runtime/widgets/alert.h"

namespace pedido {

rt::DbeditResult remove_one_item() {
  F_QOR_MSG("Apagar produto");
  if (rt::ALERT("Cuidado !!! - Apagar produto ?", {"SIM", "NAO"}) == 1) {
    rt::DBDELETE();
    rt::DBSKIP();
  }
  rt::XRESTSCREEN();
  F_QOR_KEY();
  return rt::kDbeditRefresh;
}

rt::DbeditResult remove_all_items() {
  F_QOR_MSG("Zerar tudo");
  if (rt::ALERT("Cuidado !!! Apagar todos os produtos ?", {"SIM", "NAO"}) == 1) rt::DBZAP();
  rt::XRESTSCREEN();
  F_QOR_KEY();
  return rt::kDbeditRefresh;
}

}  // namespace pedido
