// Removal of the highlighted item (Del) and of every item (Backspace), each
// after a "SIM"/"NAO" confirmation box.

#include <string>

#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/table/workarea.h"
#include "runtime/widgets/alert.h"

namespace pedido {

namespace {

// The whole table as it stood before the last removal of all items.
constexpr const char* kSafetyCopy = "ITENS.dbf~";

// Makes Backspace the last key again, so that the handler's next call, after
// the browse has redrawn the grid, shows the remove-all box once more.
void ask_again() {
  rt::KEYBOARD(std::string(1, static_cast<char>(rt::key::kBackspace)));
  rt::INKEY();
}

}  // namespace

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
  const int64_t shown = rt::LASTREC();
  if (rt::ALERT("Cuidado !!! Apagar todos os produtos ?", {"SIM", "NAO"}) == 1) {
    // Another program may have added records while the grid and the box were
    // up: they are not removed unseen. The grid and the total are brought up
    // to date, with the new records in sight, and the box asks again.
    rt::count_records_again();
    if (rt::LASTREC() > shown) {
      rt::DBGOBOTTOM();
      rt::XRESTSCREEN();
      ask_again();
      return rt::kDbeditRefresh;
    }
    // A net under two keys typed by habit: the order as it was, for the user
    // to put back by hand. A copy that cannot be made changes nothing here.
    rt::copy_table_file(kSafetyCopy);
    rt::DBZAP();
  }
  rt::XRESTSCREEN();
  F_QOR_KEY();
  return rt::kDbeditRefresh;
}

}  // namespace pedido
