// A long run of random keys through the whole program, in process on a driver
// that makes up the next key at every wait (weighted towards the program's own
// keys and digits), over a table of thousands of items. Alongside runs a model
// of what the table must hold, updated at every wait from what can be seen
// there: a record added (the count grew by one: the stored entry is current),
// a correction box closed (the current record's price and quantity), a
// confirmation box answered (by the key and the button shown selected). At the
// end the file must be sound and hold exactly the model's records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "app/pedido.h"
#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/table/workarea.h"
#include "runtime/text/date.h"
#include "tests/app/app_fixture.h"
#include "tests/reliability/reliability.h"

namespace soak {
namespace {

using namespace rt::key;
using rel::current_record;
using rel::describe;
using rel::Record;
using rel::TableState;

constexpr int kItems = 1000;
constexpr long kKeys = 100000;

// What the screen's message line says is open.
enum class Mode { kBrowse, kEntry, kCorrection, kRemoveOne, kRemoveAll, kOther };

Mode mode_of(const std::string& message) {
  auto has = [&](const char* text) { return message.find(text) != std::string::npos; };
  if (has("<Insert>inclui")) return Mode::kBrowse;
  if (has("Incluindo produto...")) return Mode::kEntry;
  if (has("Alterando preco e qtd...")) return Mode::kCorrection;
  if (has("Apagar produto")) return Mode::kRemoveOne;
  if (has("Zerar tudo")) return Mode::kRemoveAll;
  return Mode::kOther;
}

struct Weighted {
  int key;
  int weight;
};

// Keys by what is open. kLeftButtonDown stands for a click at a random place.
const std::vector<Weighted> kBrowseKeys = {
    {kUp, 10},   {kDown, 10}, {kPgUp, 4},   {kPgDn, 4},          {kCtrlPgUp, 1}, {kCtrlPgDn, 1},
    {kHome, 2},  {kEnd, 2},   {kLeft, 2},   {kRight, 2},         {kCtrlHome, 1}, {kCtrlEnd, 1},
    {kEnter, 8}, {kDel, 6},   {kInsert, 5}, {kBackspace, 1},     {'7', 2},       {'0', 2},
    {'a', 1},    {kF1, 1},    {kSpace, 1},  {kLeftButtonDown, 2}};
const std::vector<Weighted> kFormKeys = {{'0', 4},        {'1', 4},    {'2', 3},     {'3', 3},
                                         {'4', 3},        {'5', 3},    {'6', 3},     {'7', 3},
                                         {'8', 3},        {'9', 4},    {kEnter, 16}, {kEsc, 5},
                                         {kBackspace, 4}, {kDel, 2},   {kLeft, 3},   {kRight, 3},
                                         {kHome, 1},      {kEnd, 1},   {kUp, 2},     {kDown, 2},
                                         {kPgDn, 2},      {kPgUp, 1},  {'.', 3},     {'-', 1},
                                         {',', 1},        {'x', 1},    {kInsert, 1}, {kCtrlY, 1},
                                         {kCtrlU, 1},     {kSpace, 1}, {kCtrlW, 1},  {kLeftButtonDown, 1}};
const std::vector<Weighted> kRemoveOneKeys = {
    {'s', 4},    {'S', 2},  {'n', 4},       {'N', 1},    {kEnter, 4}, {kEsc, 3},           {kLeft, 1},
    {kRight, 1}, {kTab, 1}, {kShiftTab, 1}, {kSpace, 1}, {'x', 2},    {kLeftButtonDown, 2}};
// Removing everything stays rare, and is allowed only late in the run.
const std::vector<Weighted> kRemoveAllKeys = {{'n', 30}, {kEsc, 30}, {kRight, 5},
                                              {'x', 5},  {'s', 1},   {kEnter, 1}};

// The confirmation boxes' buttons on row 13: " SIM " from column 34, " NAO " from 41.
constexpr int kButtonRow = 13, kSimCol = 35, kNaoCol = 42;
constexpr rt::Attr kSelected = rt::make_attr(15, 1);

struct Stats {
  long keys = 0, waits = 0, stores = 0, corrections = 0, removals = 0, zaps = 0, checkpoints = 0;
  std::vector<std::string> anomalies;  // the model and the program disagreed
};

// Makes up the key for every wait and keeps the model.
class SoakTerminal : public rt::Terminal {
 public:
  SoakTerminal(std::filesystem::path file, std::vector<Record> model, uint32_t start_value, long keys,
               Stats& stats)
      : file_(std::move(file)),
        model_(std::move(model)),
        random_(start_value),
        keys_(keys),
        stats_(stats),
        lastrec_(static_cast<int64_t>(model_.size())) {}

  int rows() const override { return 25; }
  int cols() const override { return 80; }
  void present(const rt::Screen& screen) override {
    message_ = screen.row_text(24);
    sim_selected_ = screen.at(kButtonRow, kSimCol).attr == kSelected;
  }
  void discard_input() override {}

  bool read_events(int timeout_ms, std::vector<rt::InputEvent>& out) override {
    if (timeout_ms == 0) return true;  // nothing typed ahead
    ++stats_.waits;
    progress.fetch_add(1, std::memory_order_relaxed);
    observe();
    if (stats_.keys >= keys_ + kEndingKeys) return false;  // it would not end
    rt::InputEvent e;
    e.key = stats_.keys < keys_ ? pick() : kEsc;  // then Esc until the program ends
    if (e.key == kLeftButtonDown) {
      bool on_button = (mode_ == Mode::kRemoveOne || mode_ == Mode::kRemoveAll) && coin(50);
      e.row = on_button ? kButtonRow : uniform(0, 24);
      e.col = on_button ? (coin(50) ? kSimCol : kNaoCol) + uniform(0, 2) : uniform(0, 79);
    }
    last_ = e;
    // Removing everything would wipe out what the model has to show for the
    // run so far: the file is compared before that, and now and then.
    if ((mode_ == Mode::kRemoveAll && confirmed()) || stats_.keys % kCheckpointEvery == kCheckpointEvery - 1)
      checkpoint();
    ++stats_.keys;
    out.push_back(e);
    return true;
  }

  const std::vector<Record>& model() const { return model_; }
  static inline std::atomic<long> progress{0};

 private:
  static constexpr long kEndingKeys = 50;
  static constexpr long kCheckpointEvery = 25000;

  // The file as the third-party reader sees it must be the model (it lists
  // live records first, then removed ones).
  void checkpoint() {
    ++stats_.checkpoints;
    std::string problem;
    std::vector<Record> read = rel::dbfread_records(file_, problem);
    std::vector<Record> want;
    for (bool deleted : {false, true})
      for (const Record& r : model_)
        if (r.deleted == deleted) want.push_back(r);
    if (!problem.empty()) {
      anomaly(problem);
    } else if (read != want) {
      size_t i = 0;
      while (i < read.size() && i < want.size() && read[i] == want[i]) ++i;
      anomaly("the file differs from the model at its " + std::to_string(i + 1) +
              "th record: " + (i < read.size() ? describe(read[i]) : "-") + " vs " +
              (i < want.size() ? describe(want[i]) : "-"));
    }
  }

  int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  bool coin(int percent) { return uniform(0, 99) < percent; }
  int pick() {
    const std::vector<Weighted>* keys = &kBrowseKeys;
    switch (mode_) {
      case Mode::kEntry:
        // Leaving the form now and then keeps the table from growing without end.
        if (coin(8)) return kEsc;
        keys = &kFormKeys;
        break;
      case Mode::kCorrection:
        keys = &kFormKeys;
        break;
      case Mode::kRemoveOne:
        keys = &kRemoveOneKeys;
        break;
      case Mode::kRemoveAll:
        if (stats_.keys < keys_ * 4 / 5) return coin(50) ? 'n' : kEsc;
        keys = &kRemoveAllKeys;
        break;
      default:
        break;
    }
    int total = 0;
    for (const Weighted& w : *keys) total += w.weight;
    int x = uniform(0, total - 1);
    for (const Weighted& w : *keys) {
      if (x < w.weight) return w.key;
      x -= w.weight;
    }
    return kEnter;
  }

  // What the answer to a confirmation box was, from its closing key.
  bool confirmed() const {
    switch (last_.key) {
      case 's':
      case 'S':
        return true;
      case kEnter:
      case kSpace:
        return was_sim_selected_;
      case kLeftButtonDown:
        return last_.row == kButtonRow && last_.col >= kSimCol && last_.col < kSimCol + 3;
      default:
        return false;
    }
  }

  void anomaly(const std::string& what) {
    if (stats_.anomalies.size() < 20)
      stats_.anomalies.push_back("key " + std::to_string(stats_.keys) + ": " + what);
  }

  void observe() {
    const Mode now = mode_of(message_);
    const int64_t lastrec = rt::LASTREC(), recno = rt::RECNO();
    if (now == Mode::kOther) anomaly("unknown screen: " + message_);

    if (lastrec == lastrec_ + 1) {
      ++stats_.stores;
      if (recno != lastrec) anomaly("a stored entry is not current");
      model_.push_back(current_record());
    } else if (lastrec == 0 && lastrec_ > 0) {
      ++stats_.zaps;
      if (!(mode_ == Mode::kRemoveAll && now != Mode::kRemoveAll && confirmed())) anomaly("records vanished");
      model_.clear();
    } else if (lastrec != lastrec_) {
      anomaly("the record count went from " + std::to_string(lastrec_) + " to " + std::to_string(lastrec));
    } else if (mode_ == Mode::kRemoveAll && now != Mode::kRemoveAll && confirmed() && lastrec_ > 0) {
      anomaly("removing everything was confirmed and nothing happened");
    }

    bool known = recno_ >= 1 && recno_ <= static_cast<int64_t>(model_.size());
    if (mode_ == Mode::kRemoveOne && now != Mode::kRemoveOne && confirmed() && known) {
      ++stats_.removals;
      model_[static_cast<size_t>(recno_ - 1)].deleted = true;
    }
    if (mode_ == Mode::kCorrection && now != Mode::kCorrection && known) {
      ++stats_.corrections;
      if (recno != recno_) anomaly("the correction box left its record");
      Record r = current_record();
      model_[static_cast<size_t>(recno_ - 1)].preco = r.preco;
      model_[static_cast<size_t>(recno_ - 1)].qtd = r.qtd;
    }

    // The record a box opened on stays the one it acts on.
    if (now != mode_) recno_ = recno;
    if (now == Mode::kBrowse || now == Mode::kEntry) recno_ = recno;
    was_sim_selected_ = sim_selected_;
    mode_ = now;
    lastrec_ = lastrec;
  }

  std::filesystem::path file_;
  std::vector<Record> model_;
  std::mt19937 random_;
  long keys_;
  Stats& stats_;
  std::string message_;
  bool sim_selected_ = false, was_sim_selected_ = false;
  Mode mode_ = Mode::kOther;
  int64_t lastrec_, recno_ = 0;
  rt::InputEvent last_;
};

class Soak : public apptest::AppTest {};

TEST_F(Soak, RandomKeysLeaveExactlyTheStoredItems) {
  // Longer or other runs by hand: PEDIDO_SOAK_KEYS, PEDIDO_SOAK_START.
  const long keys = std::getenv("PEDIDO_SOAK_KEYS") ? std::atol(std::getenv("PEDIDO_SOAK_KEYS")) : kKeys;
  const uint32_t start_value = std::getenv("PEDIDO_SOAK_START")
                                   ? static_cast<uint32_t>(std::atol(std::getenv("PEDIDO_SOAK_START")))
                                   : 20240510;
  std::vector<Record> initial;
  for (int i = 1; i <= kItems; ++i) {
    char d[32];
    std::snprintf(d, sizeof d, "Produto %010d", i);
    initial.push_back({static_cast<double>(i), d, (i % 997) * 1.25, static_cast<double>(i % 50 + 1),
                       rt::date_from_dbf("20240510"), i % 7 == 0});
  }
  rel::write_table(dir_->path() / "ITENS.dbf", initial);

  Stats stats;
  auto terminal =
      std::make_unique<SoakTerminal>(dir_->path() / "ITENS.dbf", initial, start_value, keys, stats);
  SoakTerminal* soak = terminal.get();
  rt::install_terminal(std::move(terminal));

  // A run that stops making progress is a hang: end it loudly rather than wait.
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    long seen = -1;
    for (int quiet = 0; !done; std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
      long now = SoakTerminal::progress.load();
      quiet = now == seen ? quiet + 1 : 0;
      seen = now;
      if (quiet > 300) {
        std::fprintf(stderr, "no key wait for 30 s after %ld waits: the program hangs\n", now);
        std::abort();
      }
    }
  });
  auto started = std::chrono::steady_clock::now();
  bool ended = true;
  try {
    pedido::MAIN();
  } catch (const rt::InputLost&) {
    ended = false;
    rt::close_all_quietly();
  }
  done = true;
  watchdog.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const std::vector<Record>& model = soak->model();
  size_t live = 0;
  for (const Record& r : model) live += r.deleted ? 0 : 1;
  std::printf(
      "[ soak ] start value %u: %ld keys, %ld waits in %.1f s; %ld stored, %ld corrections, %ld removals, "
      "%ld removals of everything, %ld checkpoints; %zu records at the end, %zu live\n",
      start_value, stats.keys, stats.waits, seconds, stats.stores, stats.corrections, stats.removals,
      stats.zaps, stats.checkpoints, model.size(), live);

  ASSERT_TRUE(ended) << "the program did not end with Esc";
  for (const std::string& a : stats.anomalies) ADD_FAILURE() << a;
  // The failures expected here are numbers too wide for their fields, given up
  // with Default: a six-digit price made negative in the correction form, and
  // the code suggested once the table holds 9999 records (long runs only).
  long width_errors[2] = {0, 0};
  for (const rt::Error& e : errors()) {
    if (e.is(rt::Subcode::kDataWidth) && (e.operation == "PRECO" || e.operation == "COD")) {
      ++width_errors[e.operation == "COD"];
    } else {
      ADD_FAILURE() << rt::error_message(e);
    }
  }
  std::printf("[ soak ] data width errors: %ld on PRECO, %ld on COD\n", width_errors[0], width_errors[1]);
  TableState st = rel::examine_table(dir_->path() / "ITENS.dbf");
  ASSERT_EQ(st.problem, "");
  EXPECT_TRUE(st.end_mark);
  ASSERT_EQ(st.records.size(), model.size());
  for (size_t i = 0; i < model.size(); ++i)
    ASSERT_EQ(describe(st.records[i]), describe(model[i])) << "record " << i + 1;
}

}  // namespace
}  // namespace soak
