// How many processors the process may keep busy (usable_cpus.h): the affinity
// mask, bounded by the control group's CPU quota.
#include "runtime/table/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace rt {

namespace {

// The whole text must be a number once trailing newlines and blanks are cut: "150000\n" gives
// 150000, while "max", "12x" and empty text give none.
std::optional<long long> number_of(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  long long n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Rounds up, so a part of a CPU counts as one: 150000 over 100000 is 249999 / 100000, hence 2. The
// cap of 1 << 20 keeps the result within an int, and a quota of -1 gives none.
std::optional<int> cpus_of(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<int>(std::min<long long>((quota + period - 1) / period, 1 << 20));
}

// A file that cannot be opened yields an empty string, which the parsers below turn into none, so
// a missing quota file reads as no limit.
std::string contents(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int affinity_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// The tightest quota on the way from this process's control group up to the
// root of the hierarchy mounted at `mount` (which a container sees as its root).
std::optional<int> quota_cpus(const std::string& mount, std::string path, bool v2) {
  std::optional<int> tightest;
  // A limit on a parent group binds its children too, so "/a/b" is read at "/a/b", "/a" and "/".
  // The root test comes after the read, so that the root's own quota counts.
  for (;;) {
    std::string dir = mount + path;
    std::optional<int> here =
        v2 ? cpus_of_cpu_max(contents(dir + "/cpu.max"))
           : cpus_of_cfs_quota(contents(dir + "/cpu.cfs_quota_us"), contents(dir + "/cpu.cfs_period_us"));
    if (here) tightest = std::min(tightest.value_or(*here), *here);
    if (path.empty() || path == "/") return tightest;
    size_t slash = path.find_last_of('/');
    // Cutting "/a" at its slash, or a path without one, goes to "/", which ends the loop on the
    // next pass.
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
}

// From /proc/self/cgroup: "0::/path" (v2), "4:cpu,cpuacct:/path" (v1).
std::optional<int> cgroup_cpus() {
  std::ifstream groups("/proc/self/cgroup");
  std::optional<int> tightest;
  for (std::string line; std::getline(groups, line);) {
    size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    std::string controllers = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    std::optional<int> found;
    // An empty controller list marks the v2 entry. For v1, the added commas make "cpu" match only
    // as a whole name, not inside "cpuset" or "cpuacct".
    if (controllers.empty()) {
      found = quota_cpus("/sys/fs/cgroup", path, true);
      if (!found) found = quota_cpus("/sys/fs/cgroup/unified", path, true);
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      found = quota_cpus("/sys/fs/cgroup/" + controllers, path, false);
      if (!found && controllers != "cpu") found = quota_cpus("/sys/fs/cgroup/cpu", path, false);
    }
    // When v1 and v2 entries both give a quota, the smaller one holds.
    if (found) tightest = std::min(tightest.value_or(*found), *found);
  }
  return tightest;
}

}  // namespace

std::optional<int> cpus_of_cpu_max(std::string_view text) {
  size_t space = text.find(' ');
  if (space == std::string_view::npos || text.substr(0, space) == "max") return std::nullopt;
  std::optional<long long> quota = number_of(text.substr(0, space)),
                           period = number_of(text.substr(space + 1));
  if (!quota || !period) return std::nullopt;
  return cpus_of(*quota, *period);
}

// The -1 of an unlimited group parses as a number, and it is cpus_of that turns it into none.
std::optional<int> cpus_of_cfs_quota(std::string_view quota, std::string_view period) {
  std::optional<long long> q = number_of(quota), p = number_of(period);
  if (!q || !p) return std::nullopt;
  return cpus_of(*q, *p);
}

int usable_cpus() {
  int cpus = affinity_cpus();
  // Without a quota the affinity count stands; 8 CPUs with a quota of 2 give 2, and 1 CPU stays 1.
  if (std::optional<int> granted = cgroup_cpus()) cpus = std::min(cpus, std::max(1, *granted));
  return cpus;
}

}  // namespace rt
