// The application fixture (app_fixture.h): MAIN run in a temporary directory
// on the headless terminal, with a fixed clock, a fixed random source and
// scripted keys, and the table read back afterwards.
#include "tests/app/app_fixture.h"

#include <filesystem>

#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/core/random.h"
#include "runtime/process/exit.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "runtime/widgets/durable_screen.h"
#include "runtime/widgets/get.h"
#include "runtime/widgets/readmodal.h"
#include "tests/support/dbfread.h"

namespace apptest {

// The one date the whole run sees. SetUp makes it the clock, so a test can state an expected DATA
// as an offset from it.
rt::Date AppTest::today() { return rt::make_date(2024, 5, 10); }

void AppTest::SetUp() {
  dir_ = std::make_unique<testsupport::TempDir>();
  std::filesystem::copy_file(testsupport::shipped_table(), dir_->path() / "ITENS.dbf");
  // The copy can inherit a read-only mode from the shipped table, and the driver opens it for
  // writing.
  std::filesystem::permissions(dir_->path() / "ITENS.dbf", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  rt::set_clock([] { return today(); });
  // Reads the member at each draw, so set_random_unit called from a script check takes effect from
  // the next draw.
  rt::set_random_source([this] { return random_unit_; });
  rt::set_error_handler([this](const rt::Error& e) {
    errors_.push_back(e);
    return rt::Recovery::Default;
  });
  auto terminal = std::make_unique<rt::HeadlessTerminal>(25, 80);
  // The pointer is taken before the move: the runtime owns the terminal from install_terminal on,
  // and terminal_ just borrows it.
  terminal_ = terminal.get();
  rt::install_terminal(std::move(terminal));
  rt::sync_tables_before_output();
  pedido::register_routines();
}

void AppTest::TearDown() {
  rt::shut_down();  // the tables closed before their folder goes
  dir_.reset();
}

// Appends after whatever records the table already holds. On an empty table items[i] becomes
// record i + 1. The table is closed again before the program runs.
void AppTest::store_items(const std::vector<Item>& items) {
  rt::SET_DELETED(false);
  rt::DBUSEAREA(true, "", "ITENS", "", false, false);
  for (const Item& item : items) {
    rt::DBAPPEND();
    rt::FIELD_ASSIGN("COD", item.cod);
    rt::FIELD_ASSIGN("DESCRICAO", item.descricao);
    rt::FIELD_ASSIGN("PRECO", item.preco);
    rt::FIELD_ASSIGN("QTD", item.qtd);
    rt::FIELD_ASSIGN("DATA", item.data);
    if (item.deleted) rt::DBDELETE();
  }
  rt::DBCLOSEALL();
}

void AppTest::run() {
  try {
    pedido::MAIN();
  } catch (const rt::InputLost&) {
    // An exception out of MAIN skips its normal close, so the tables are closed here. FAIL then
    // returns from run() alone; the calling test goes on to its own checks.
    rt::close_all_quietly();
    FAIL() << "the key script ran out before the program ended";
  }
  EXPECT_TRUE(terminal_->script_done()) << "the program ended before the key script";
}

std::vector<Item> AppTest::items_in_file() {
  std::vector<Item> items;
  rt::SET_DELETED(false);
  rt::DBUSEAREA(true, "", "ITENS", "", false, false);
  // Goes by record number, which counts removed records too, so record n is items[n - 1] in the
  // result.
  for (int64_t n = 1; n <= rt::LASTREC(); ++n) {
    rt::DBGOTO(n);
    Item item;
    item.cod = rt::FIELD("COD").num();
    item.descricao = rt::FIELD("DESCRICAO").text();
    item.preco = rt::FIELD("PRECO").num();
    item.qtd = rt::FIELD("QTD").num();
    item.data = rt::FIELD("DATA").date();
    item.deleted = rt::DELETED();
    items.push_back(item);
  }
  rt::DBCLOSEALL();
  return items;
}

std::string AppTest::dbfread_dump() {
  testsupport::DbfreadView view = testsupport::dbfread(dir_->path() / "ITENS.dbf");
  EXPECT_EQ(view.error, "");
  return view.text();
}

std::string AppTest::cells(const rt::Screen& s, int r, int from, int to) {
  // Both columns are included: from 9 to 12 takes 4 bytes starting at 9.
  return s.row_text(r).substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
}

}  // namespace apptest
