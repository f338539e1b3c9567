// The program killed with SIGKILL at chosen moments of a scripted session
// (entries, a correction, a removal, removal of everything, entries again):
// at each key wait, just before each file write or cut (a tracer delivers the
// kill), and at random short delays after a key; and ended by termination
// signals and a closed terminal. Afterwards the table must be sound and hold
// every change that had reached the file before the kill.
//
// When a change reaches the file: the driver writes a changed record when the
// table leaves it, an added one whole in one write followed by the header's
// count, and every handler call totals the order (a full scan) before the
// program waits for the next key. So by the time the program waits for a key,
// i.e. by the time its answer to a key is on the screen, every change that key
// made is in the file, and the header counts it. A kill while a key is still
// being processed may find that key's change written or not, never a blank or
// half-filled item; its count may lag by that one record, killed between the
// record and the count. The readers that trust the header (python3-dbf,
// dbfread, GDAL) must take the same count from it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/reliability/reliability.h"
#include "tests/support/temp_dir.h"

namespace rel {
namespace {

using e2e::PtySession;

enum class Effect { kNone, kStore, kCorrect, kRemove, kZap };

struct Step {
  std::string keys;
  Effect effect = Effect::kNone;
  int target = 0;  // record number the effect touches
};

// Starts from the shipped empty table, in the entry form.
const std::vector<Step> kScript = {
    {kEnter},                     // suggestion for item 1
    {kEnter, Effect::kStore, 1},  // stored; the form opens again
    {kEnter},
    {kEnter, Effect::kStore, 2},
    {kEnter},
    {kEnter, Effect::kStore, 3},
    {kEsc},    // leaves continuous entry
    {kUp},     // item 2
    {kEnter},  // correction box
    {"7"},
    {kEnter},
    {"1"},
    {"2"},
    {"."},
    {"5"},
    {"0", Effect::kCorrect, 2},  // the price typed full ends the read: both written
    {kUp},                       // item 1
    {kDel},
    {"s", Effect::kRemove, 1},
    {kInsert},
    {kEnter},
    {kEnter, Effect::kStore, 4},
    {kEsc},
    {kBackspace},
    {"s", Effect::kZap},
    {kInsert},
    {kEnter},
    {kEnter, Effect::kStore, 1},
    {kEsc},
    {kEsc},  // the end: the table is closed
};

constexpr double kCorrectedQtd = 7, kCorrectedPreco = 12.5;

std::string product(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Produto %010d", n);
  return buf;
}

// A suggested entry for record n, whatever price and date were drawn.
bool is_suggested_entry(const Record& r, int n) {
  return r.cod == n && r.descricao == product(n) && r.qtd == 1 && r.preco >= n && r.preco <= 20.0 * n &&
         !r.data.empty() && !r.deleted;
}

// Records of `before` that are missing or changed in `file`, `except` aside.
int lost_records(const std::vector<Record>& file, const std::vector<Record>& before, int except) {
  int lost = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (static_cast<int>(i) + 1 == except) continue;
    if (i >= file.size() || !(file[i] == before[i])) ++lost;
  }
  return lost;
}

// Whether `file` is `before` with `step` either applied or not.
bool acceptable(const std::vector<Record>& file, const std::vector<Record>& before, const Step& step) {
  if (file == before) return true;
  switch (step.effect) {
    case Effect::kNone:
      return false;
    case Effect::kStore: {
      if (file.size() != before.size() + 1 || lost_records(file, before, 0) != 0) return false;
      return is_suggested_entry(file.back(), step.target);
    }
    case Effect::kCorrect:
    case Effect::kRemove: {
      if (file.size() != before.size() || lost_records(file, before, step.target) != 0) return false;
      Record changed = before[static_cast<size_t>(step.target - 1)];
      if (step.effect == Effect::kCorrect) {
        changed.qtd = kCorrectedQtd;
        changed.preco = kCorrectedPreco;
      } else {
        changed.deleted = true;
      }
      return file[static_cast<size_t>(step.target - 1)] == changed;
    }
    case Effect::kZap:
      return file.empty();
  }
  return false;
}

struct Tally {
  int kill_points = 0;
  int records_at_risk = 0;  // records that had reached the file, summed over the kill points
  int records_lost = 0;
  int unchanged = 0, applied = 0;  // how the in-flight step was found
  int blank_items = 0;             // records with every field blank
  int count_lagging = 0;           // a stored entry in the file, the header's count not yet
};

class Killed : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(testsupport::shipped_table(), dir_ / "ITENS.dbf");
    std::filesystem::permissions(dir_ / "ITENS.dbf", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  void TearDown() override {
    std::printf(
        "[ kills ] %s: %d kill points, %d records had reached the file, %d lost; "
        "a changing key in process: %d not written, %d written; %d blank items; "
        "header count one behind a stored entry %d times\n",
        ::testing::UnitTest::GetInstance()->current_test_info()->name(), tally_.kill_points,
        tally_.records_at_risk, tally_.records_lost, tally_.unchanged, tally_.applied, tally_.blank_items,
        tally_.count_lagging);
    EXPECT_EQ(tally_.records_lost, 0);
    EXPECT_EQ(tally_.blank_items, 0);
  }

  // The model after one more answered step: what the file must hold now.
  void advance(std::vector<Record>& model, const Step& step, const PtySession& s) {
    switch (step.effect) {
      case Effect::kNone:
        break;
      case Effect::kStore: {
        Record stored;
        for (const Record& r : grid_items(s))
          if (r.cod == step.target) stored = r;
        EXPECT_TRUE(is_suggested_entry(stored, step.target)) << describe(stored) << "\n" << s.screen_text();
        ASSERT_EQ(model.size() + 1, static_cast<size_t>(step.target));
        model.push_back(stored);
        break;
      }
      case Effect::kCorrect:
        model[static_cast<size_t>(step.target - 1)].qtd = kCorrectedQtd;
        model[static_cast<size_t>(step.target - 1)].preco = kCorrectedPreco;
        break;
      case Effect::kRemove:
        model[static_cast<size_t>(step.target - 1)].deleted = true;
        break;
      case Effect::kZap:
        model.clear();
        break;
    }
  }

  // Types the first `steps` steps of the script, each once the previous one
  // was answered, and returns the model after the last answered one. `died_in`
  // is the step during which the program ended by itself (a traced kill), or -1.
  std::vector<Record> play(std::unique_ptr<PtySession>& s, size_t steps, int& died_in) {
    std::vector<Record> model;
    died_in = -1;
    for (size_t k = 0; k < steps && k < kScript.size(); ++k) {
      Answer a = type(*s, kScript[k].keys);
      if (a == Answer::kEnded) {
        // The last step's keys end the program: ended with 0, it was answered.
        bool ended_as_asked = k + 1 == kScript.size() && s->wait_exit() == 0;
        if (!ended_as_asked) died_in = static_cast<int>(k);
        return model;
      }
      EXPECT_EQ(a, Answer::kShown) << "step " << k << " got no answer\n" << s->screen_text();
      if (a != Answer::kShown) return model;
      advance(model, kScript[k], *s);
    }
    return model;
  }

  // Judges the file after a kill: sound, and `before` (the last answered
  // state) there, with `step` applied or not. A termination signal ends the
  // program cleanly: nothing half done, and the header up to date.
  void judge(const std::vector<Record>& before, const Step* step, const std::string& where,
             bool clean = false) {
    ++tally_.kill_points;
    tally_.records_at_risk += static_cast<int>(before.size());
    TableState st = examine_table(dir_ / "ITENS.dbf");
    ASSERT_EQ(st.problem, "") << where;
    for (const Record& r : st.records) tally_.blank_items += r == Record{};
    if (clean) {
      EXPECT_TRUE(st.end_mark) << where;
    }
    // Readers that trust the header see every record in the file, except a
    // stored entry killed between its record and its count; an interrupted
    // removal of everything may have set the count to 0 before the cut.
    const size_t n = st.records.size();
    const bool storing = step && step->effect == Effect::kStore && n == before.size() + 1;
    const bool zapping = step && step->effect == Effect::kZap;
    if (st.header_count != n) {
      EXPECT_TRUE(!clean && ((storing && st.header_count + 1 == n) || (zapping && st.header_count == 0)))
          << where << ": the header counts " << st.header_count << " of " << n << " records ("
          << st.header_readers << ")";
      tally_.count_lagging += storing && st.header_count + 1 == n;
    }
    int lost = lost_records(st.records, before, step && step->effect != Effect::kStore ? step->target : 0);
    if (step && step->effect == Effect::kZap) lost = 0;
    tally_.records_lost += lost;
    if (step) {
      EXPECT_TRUE(acceptable(st.records, before, *step))
          << where << ": file " << describe(st.records) << " before " << describe(before);
      if (step->effect == Effect::kNone) {
        // nothing to find either way
      } else if (st.records == before) {
        ++tally_.unchanged;
      } else {
        ++tally_.applied;
      }
    } else {
      EXPECT_EQ(describe(st.records), describe(before)) << where;
    }
  }

  void fresh_table() {
    std::filesystem::remove(dir_ / "ITENS.dbf");
    SetUp();
  }

  testsupport::TempDir dir_;
  Tally tally_;
};

// Killed while it waits for a key: everything answered so far is in the file.
TEST_F(Killed, AtEveryKeyWait) {
  for (size_t k = 0; k < kScript.size(); ++k) {
    fresh_table();
    auto s = start_program(dir_.path());
    ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
    int died_in = 0;
    std::vector<Record> model = play(s, k, died_in);
    ASSERT_EQ(died_in, -1);
    s->signal(SIGKILL);
    ASSERT_EQ(s->wait_exit(), 128 + SIGKILL);
    judge(model, nullptr, "killed after step " + std::to_string(k));
    // What the README and the manual say a kill leaves: the count current, at
    // most the end mark missing.
    int status = 0;
    const std::string check = testsupport::run_command(
        PEDIDO_BINARY_DIR "/pedido --check " + dir_.path().string() + " 2>&1", &status);
    const std::string finding = check.substr(0, check.rfind('\n', check.size() - 2) + 1);
    EXPECT_TRUE(finding.empty() || (finding.starts_with("offset ") &&
                                    finding.ends_with(": no end mark after the last record\n") &&
                                    std::count(finding.begin(), finding.end(), '\n') == 1))
        << "killed after step " << k << ": " << check;
  }
}

// Killed just before each write and each cut of the file, as a tracer stops
// the program at the n-th such call and delivers SIGKILL.
TEST_F(Killed, BeforeEveryFileWriteAndCut) {
  for (const char* call : {"pwrite64", "ftruncate"}) {
    for (int n = 1;; ++n) {
      fresh_table();
      std::string inject = std::string("inject=") + call + ":signal=SIGKILL:when=" + std::to_string(n);
      Launch how;
      how.dir = dir_.path();
      how.wrapper = {"/usr/bin/strace",
                     "-f",
                     "-qq",
                     "-o",
                     "/dev/null",
                     "-e",
                     std::string("trace=") + call,
                     "-e",
                     inject};
      how.env = {{"ASAN_OPTIONS", "detect_leaks=0"}};  // leak checks cannot run under a tracer
      auto s = start_program(how);
      ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text() << s->stderr_text();
      int died_in = -1;
      std::vector<Record> model = play(s, kScript.size(), died_in);
      std::optional<int> code = s->wait_exit();
      if (died_in < 0) {
        // The whole script ran: there was no n-th call.
        EXPECT_EQ(code, 0) << s->stderr_text();
        EXPECT_GT(n, 1) << call << " was never called";
        break;
      }
      ASSERT_EQ(code, 128 + SIGKILL) << s->stderr_text();
      judge(model, &kScript[static_cast<size_t>(died_in)],
            std::string("killed at ") + call + " #" + std::to_string(n) + " in step " +
                std::to_string(died_in));
    }
  }
}

// Killed at a random short delay after a key was typed, mostly while the key
// is still being processed.
TEST_F(Killed, AtRandomDelaysAfterAKey) {
  std::mt19937 random(20240510);  // fixed start value: a failure can be replayed
  for (int round = 0; round < 2; ++round) {
    for (size_t k = 0; k < kScript.size(); ++k) {
      fresh_table();
      auto s = start_program(dir_.path());
      ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
      int died_in = 0;
      std::vector<Record> model = play(s, k, died_in);
      ASSERT_EQ(died_in, -1);
      auto delay =
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, round == 0 ? 300 : 1500)(random));
      s->send(kScript[k].keys);
      std::this_thread::sleep_for(delay);
      s->signal(SIGKILL);
      std::optional<int> code = s->wait_exit();
      ASSERT_TRUE(code == 128 + SIGKILL || (k + 1 == kScript.size() && code == 0));
      judge(model, &kScript[k],
            "killed " + std::to_string(delay.count()) + " us after step " + std::to_string(k));
    }
  }
}

// Ended by SIGTERM, SIGHUP, SIGINT or a closed terminal, at a key wait or
// while a key is processed: the program brings the header up to date before
// it goes, and ends with 128 + the signal. (The signal is taken at the next
// key wait, by which time the key's change is written.)
TEST_F(Killed, ByTerminationSignalsAndAHangUp) {
  std::mt19937 random(20240511);
  const int kWays[] = {SIGTERM, SIGHUP, SIGINT, 0};  // 0: the terminal is closed
  for (size_t k = 0; k < kScript.size(); ++k) {
    fresh_table();
    const int way = kWays[k % 4];
    const bool at_wait = k % 2 == 0 && k + 1 < kScript.size();  // the last step ends the program
    auto s = start_program(dir_.path());
    ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
    int died_in = 0;
    std::vector<Record> model = play(s, at_wait ? k + 1 : k, died_in);
    ASSERT_EQ(died_in, -1);
    if (!at_wait) {
      s->send(kScript[k].keys);
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int>(0, 400)(random)));
    }
    if (way == 0) {
      s->hang_up();
    } else {
      s->signal(way);
    }
    std::optional<int> code = s->wait_exit();
    ASSERT_TRUE(code == 128 + (way == 0 ? SIGHUP : way) || (!at_wait && k + 1 == kScript.size() && code == 0))
        << "step " << k << " way " << way << ": " << (code ? *code : -1) << s->stderr_text();
    EXPECT_EQ(s->stderr_text(), "");
    std::string where = (way == 0 ? std::string("hang-up") : "signal " + std::to_string(way)) +
                        (at_wait ? " after step " : " during step ") + std::to_string(k);
    if (at_wait) {
      judge(model, nullptr, where, true);
    } else {
      judge(model, &kScript[k], where, true);
    }
  }
}

// An entry interrupted in its data-width box (the table holds 9999 records,
// so the code suggested, 10000, does not fit COD): a hang-up, or Quit, leaves
// the item out; the file keeps its 9999 records, none blank, and the header
// counts them.
TEST_F(Killed, InTheWidthBoxOfAnEntry) {
  std::vector<Record> full;
  for (int n = 1; n <= 9999; ++n)
    full.push_back({double(n), product(n), 1.5, 1, rt::date_from_dbf("20240510"), false});
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "Quit" : "hang-up");
    write_table(dir_ / "ITENS.dbf", full);
    auto s = start_program(dir_.path());
    ASSERT_TRUE(s->find_text(kEntryMessage)) << s->screen_text();
    ASSERT_EQ(type(*s, kEnter), Answer::kShown);
    s->send(kEnter);  // stored: DBAPPEND, then COD fails
    ASSERT_TRUE(s->wait_for_text("Error DBFNTX/1021  Data width error: COD")) << s->screen_text();
    ASSERT_TRUE(s->wait_ready());
    if (quit) {
      s->send(kEnter);  // the first button
    } else {
      s->hang_up();
    }
    EXPECT_EQ(s->wait_exit(), quit ? 1 : 128 + SIGHUP) << s->stderr_text();
    ++tally_.kill_points;
    TableState st = examine_table(dir_ / "ITENS.dbf");
    ASSERT_EQ(st.problem, "");
    for (const Record& r : st.records) tally_.blank_items += r == Record{};
    tally_.records_at_risk += static_cast<int>(full.size());
    tally_.records_lost += lost_records(st.records, full, 0);
    EXPECT_EQ(st.records.size(), full.size());
    EXPECT_EQ(st.header_count, full.size()) << st.header_readers;
    EXPECT_TRUE(st.end_mark);
  }
}

}  // namespace
}  // namespace rel
