// The scan pool and the count of processors it is sized by.

#include "runtime/table/scan_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/table/usable_cpus.h"

namespace {

// Work shared out from a counter, as the scans do: every unit done once, part 0
// on the caller, no part twice, and nothing running once run returns.
TEST(ScanPool, SharesTheWorkAndWaitsForEveryPartThatStarted) {
  rt::ScanPool pool(4);
  ASSERT_EQ(pool.threads(), 4);
  constexpr int kUnits = 200;
  std::atomic<int> calls_after_return{0};
  std::atomic<bool> returned{false};
  // The number of parts goes down as well as up, so that a helper used in one run must stay out of
  // a later, smaller one.
  for (int parts : {1, 2, 4, 3, 4, 1}) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> done(kUnits), calls(4);
      std::atomic<int> next{0}, inside{0};
      std::atomic<std::thread::id> part0_thread{};
      returned = false;
      pool.run(parts, [&](int part) {
        if (returned) ++calls_after_return;
        if (part == 0) part0_thread = std::this_thread::get_id();
        ++calls[static_cast<size_t>(part)];
        ++inside;
        // Each number from the counter goes to one part only; a part stops when it draws one past
        // the last unit.
        for (int u = next++; u < kUnits; u = next++) {
          ++done[static_cast<size_t>(u)];
          if (u % 16 == 0) std::this_thread::yield();  // room for helpers to join
        }
        --inside;
      });
      returned = true;
      EXPECT_EQ(inside, 0);
      for (int u = 0; u < kUnits; ++u) ASSERT_EQ(done[static_cast<size_t>(u)], 1) << u;
      EXPECT_EQ(calls[0], 1);
      // A helper may wake after the work is gone, so it runs at most once, not exactly once. With
      // 2 parts, part 1 may run once and parts 2 and 3 not at all.
      for (int p = 1; p < 4; ++p) EXPECT_LE(calls[static_cast<size_t>(p)], p < parts ? 1 : 0);
      EXPECT_EQ(part0_thread.load(), std::this_thread::get_id());
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // late wake-ups come and go
  EXPECT_EQ(calls_after_return, 0);
}

TEST(ScanPool, OfOneThreadStartsNone) {
  rt::ScanPool pool(1);
  int calls = 0;
  pool.run(1, [&](int) { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(UsableCpus, FollowsTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // An EXPECT rather than an ASSERT, so that a wrong count still reaches the line that restores
  // the mask for the tests that follow on this thread.
  EXPECT_EQ(rt::usable_cpus(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_GE(rt::usable_cpus(), 1);
  EXPECT_LE(rt::usable_cpus(), CPU_COUNT(&all));
}

TEST(UsableCpus, ReadsQuotasOfBothCgroupVersions) {
  struct Case {
    const char* cpu_max;
    std::optional<int> cpus;
  };
  // Quota over period, rounded up: 150000 / 100000 is 1.5 and gives 2, and half a processor gives
  // 1. The word max, an empty text and garbage give no limit.
  for (const Case& c : std::vector<Case>{{"max 100000\n", std::nullopt},
                                         {"100000 100000\n", 1},
                                         {"150000 100000\n", 2},
                                         {"50000 100000", 1},
                                         {"400000 100000\n", 4},
                                         {"", std::nullopt},
                                         {"garbage", std::nullopt}}) {
    EXPECT_EQ(rt::cpus_of_cpu_max(c.cpu_max), c.cpus) << c.cpu_max;
  }
  EXPECT_EQ(rt::cpus_of_cfs_quota("-1\n", "100000\n"), std::nullopt);
  // 2.5 processors round up to 3.
  EXPECT_EQ(rt::cpus_of_cfs_quota("250000\n", "100000\n"), 3);
  EXPECT_EQ(rt::cpus_of_cfs_quota("", ""), std::nullopt);
}

}  // namespace
