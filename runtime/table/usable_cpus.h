// How many processors this process may keep busy at once: the CPUs of its
// affinity mask (taskset, a container's cpuset), fewer when its control group
// grants less CPU time than that (a CPU quota). Not the machine's count: a
// process pinned to one core gains nothing from more threads, it only waits.
#pragma once

#include <optional>
#include <string_view>

namespace rt {

// At least 1.
int usable_cpus();

// The CPUs a quota grants, rounded up, from the text of cgroup v2's cpu.max
// ("max 100000", "150000 100000"); none when unlimited or unreadable.
std::optional<int> cpus_of_cpu_max(std::string_view text);
// The same from cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us (-1: unlimited).
std::optional<int> cpus_of_cfs_quota(std::string_view quota, std::string_view period);

}  // namespace rt
