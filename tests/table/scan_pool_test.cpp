// The scan pool and the count of processors it is sized by.

#include "runtime/table/scan_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <optional>
#include <vector>

#include "runtime/table/usable_cpus.h"

namespace {

TEST(ScanPool, RunsEachPartOnceOnItsOwnThreadAndWaitsForAll) {
  rt::ScanPool pool(4);
  ASSERT_EQ(pool.threads(), 4);
  for (int parts : {1, 2, 4, 3, 4, 1}) {
    for (int round = 0; round < 50; ++round) {
      std::vector<std::atomic<int>> calls(4);
      std::atomic<int> finished{0};
      std::atomic<std::thread::id> caller_part{};
      pool.run(parts, [&](int part) {
        if (part == 0) caller_part = std::this_thread::get_id();
        ++calls[static_cast<size_t>(part)];
        ++finished;
      });
      EXPECT_EQ(finished, parts);  // every part done before run returns
      for (int p = 0; p < 4; ++p) EXPECT_EQ(calls[static_cast<size_t>(p)], p < parts ? 1 : 0);
      EXPECT_EQ(caller_part.load(), std::this_thread::get_id());
    }
  }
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
  EXPECT_EQ(rt::cpus_of_cfs_quota("250000\n", "100000\n"), 3);
  EXPECT_EQ(rt::cpus_of_cfs_quota("", ""), std::nullopt);
}

}  // namespace
