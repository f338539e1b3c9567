// What the sync before each screen answer costs a stored item: items stored
// as the entry form stores them (append, five assignments, the browse leaving
// the record: one write of the record, one of the header's count), with and
// without durable writes (an fdatasync between the record and its count, and
// the one before the screen answer), on a table in DIR (default: the current
// directory; it should be on the disk the program's tables live on).
//
//   sync_bench SHIPPED_TABLE [DIR [ITEMS [ROUNDS]]]
//
// The two ways alternate round by round; prints the median time per item of
// each and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/process/runtime.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"

namespace fs = std::filesystem;

namespace {

// Microseconds per item for `items` entries stored into a fresh copy of `shipped`.
double store_items(const fs::path& shipped, const fs::path& dir, int items, bool sync) {
  fs::path table = dir / "ITENS.dbf";
  fs::copy_file(shipped, table, fs::copy_options::overwrite_existing);
  fs::permissions(table, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  // Durable writes also sync an added record before the header's count that covers it.
  rt::set_durable_writes(sync);
  if (!rt::DBUSEAREA(true, "", table.string(), "", false, false)) std::exit(1);
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= items; ++i) {
    rt::DBAPPEND();
    rt::FIELD_ASSIGN("COD", static_cast<double>(i));
    rt::FIELD_ASSIGN("DESCRICAO", "Produto 0000000001");
    rt::FIELD_ASSIGN("PRECO", 12.5 * i);
    rt::FIELD_ASSIGN("QTD", 1);
    rt::FIELD_ASSIGN("DATA", rt::DATE());
    rt::DBGOBOTTOM();
    if (sync) rt::sync_tables();
  }
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  rt::DBCLOSEALL();
  return us / items;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sync_bench SHIPPED_TABLE [DIR [ITEMS [ROUNDS]]]\n");
    return 2;
  }
  fs::path shipped = fs::absolute(argv[1]);
  fs::path dir = argc > 2 ? fs::path(argv[2]) : fs::current_path();
  int items = argc > 3 ? std::atoi(argv[3]) : 200;
  int rounds = argc > 4 ? std::atoi(argv[4]) : 7;
  rt::Runtime runtime;  // the work areas and the error handler live here
  rt::set_error_handler([](const rt::Error& e) {
    std::fprintf(stderr, "%s %s\n", rt::error_message(e).c_str(), rt::os_error_text(e).c_str());
    std::exit(1);
    return rt::Recovery::Default;
  });
  std::vector<double> without, with;
  for (int r = 0; r < rounds; ++r) {
    without.push_back(store_items(shipped, dir, items, false));
    with.push_back(store_items(shipped, dir, items, true));
  }
  fs::remove(dir / "ITENS.dbf");
  double base = median(without), synced = median(with);
  std::printf("stored item, %d items x %d rounds in %s\n", items, rounds, dir.c_str());
  std::printf("  without sync  %10.1f us per item (median)\n", base);
  std::printf("  with sync     %10.1f us per item (median)   %.1fx, +%.1f us\n", synced, synced / base,
              synced - base);
  return 0;
}
