// One handler call on an idle browse, in process: save the screen, total the
// whole table, go back to the record, draw the total. The cost every key pays.
//
//   BENCH_TABLES=DIR/ITENS.dbf[:DIR2/ITENS.dbf...] [BENCH_CATALOG=FILE] handler_bench [benchmark flags]
//
// Each table is opened as ITENS.dbf in a directory of its own (a link to it,
// opened read-write exclusive but never changed: an idle call writes nothing).
// Before timing, one call's total is printed to stderr as "total TABLE SUM".
// Benchmarks are named by the table's directory (bench/run.sh names it by N).
// With BENCH_CATALOG (a product catalogue, CSV or DBF) each table has a second
// benchmark, F_QOR_idle_catalog/N, the same call with that catalogue in use.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/catalog/catalog_files.h"
#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/console/headless_terminal.h"
#include "runtime/core/call_stack.h"
#include "runtime/core/error.h"
#include "runtime/core/variables.h"
#include "runtime/process/runtime.h"
#include "runtime/table/workarea.h"

namespace fs = std::filesystem;

namespace {

// What MAIN has set up by the time the browse makes an idle call, in a runtime
// of its own.
class IdleBrowse {
 public:
  explicit IdleBrowse(const fs::path& table) {
    dir_ = fs::temp_directory_path() / ("pedido-handler-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::create_symlink(fs::absolute(table), dir_ / "ITENS.dbf");
    previous_cwd_ = fs::current_path();
    fs::current_path(dir_);

    // Any error ends the run: an idle call raises none.
    rt::set_error_handler([](const rt::Error& e) -> rt::Recovery {
      std::fprintf(stderr, "%s %s\n", rt::error_message(e).c_str(), rt::os_error_text(e).c_str());
      std::exit(1);
    });
    pedido::register_routines();
    rt::install_terminal(std::make_unique<rt::HeadlessTerminal>(25, 80));
    rt::SET_DELETED(true);
    rt::DBUSEAREA(true, "", "ITENS", "", false, false);
    rt::SETCOLOR("00/07,15/4,,,2/15");
    rt::assign("LF", 19);
    rt::assign("T_INCLUIR", false);
    rt::DBGOBOTTOM();  // the browse starts on the last item
  }
  ~IdleBrowse() {
    rt::DBCLOSEALL();
    fs::current_path(previous_cwd_);
    fs::remove_all(dir_);
  }
  IdleBrowse(const IdleBrowse&) = delete;
  IdleBrowse& operator=(const IdleBrowse&) = delete;

  // The total one call computes, read from a caller's T_TOTAL that the handler
  // assigns instead of making its own.
  double total_of_one_call() {
    rt::Frame caller("BENCH");
    rt::assign("T_TOTAL", 0);
    pedido::F_QOR(0, 1);
    return rt::variable("T_TOTAL").num();
  }

 private:
  rt::Runtime runtime_;  // what the browse and the handler share lives here
  fs::path dir_, previous_cwd_;
};

// The catalogue of `path` in use while it lives (as the editor keeps its own).
class CatalogInUse {
 public:
  explicit CatalogInUse(const std::string& path) {
    if (path.empty()) return;
    pedido::catalog::Reading r = pedido::catalog::read_catalog(path, rt::CodePage::k850, false);
    if (!r.catalog || !r.problems.empty()) {
      std::fprintf(stderr, "%s: not a catalogue\n", path.c_str());
      std::exit(1);
    }
    pedido::catalog::use_catalog(std::move(r.catalog));
  }
  ~CatalogInUse() { pedido::catalog::use_catalog(nullptr); }
  CatalogInUse(const CatalogInUse&) = delete;
  CatalogInUse& operator=(const CatalogInUse&) = delete;
};

void handler_call(benchmark::State& state, const fs::path& table, const std::string& catalog) {
  static std::set<fs::path> totalled;
  if (totalled.insert(table).second) {
    IdleBrowse browse(table);
    std::fprintf(stderr, "total %s %.2f\n", table.c_str(), browse.total_of_one_call());
  }
  IdleBrowse browse(table);
  CatalogInUse products(catalog);
  int64_t record = rt::RECNO();
  for (auto _ : state) {
    int result = pedido::F_QOR(0, 1);
    if (result != 1 || rt::RECNO() != record) {
      state.SkipWithError("the idle call did not return 1 on the same record");
      break;
    }
  }
  state.counters["records"] = static_cast<double>(rt::LASTREC());
}

// One benchmark per table named in BENCH_TABLES (paths separated by ':').
const bool registered = [] {
  const char* list = std::getenv("BENCH_TABLES");
  const char* catalog = std::getenv("BENCH_CATALOG");
  std::string rest = list ? list : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    fs::path table = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    if (table.empty()) continue;
    const std::string n = table.parent_path().filename().string();
    auto add = [&](const std::string& name, const std::string& products) {
      benchmark::RegisterBenchmark(
          name.c_str(), [table, products](benchmark::State& s) { handler_call(s, table, products); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    };
    add("F_QOR_idle/" + n, "");
    if (catalog && *catalog) add("F_QOR_idle_catalog/" + n, catalog);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
