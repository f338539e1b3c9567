// Threads kept for whole-table scans, so that a scan costs no thread start:
// they wait between scans and are woken together. The caller's thread takes
// part, so a pool of one thread starts none.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rt {

class ScanPool {
 public:
  // `threads` counts the caller's; at least 1.
  explicit ScanPool(int threads);
  ~ScanPool();
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  // The pool of the process, as many threads as it may run at once
  // (usable_cpus()), made at its first use.
  static ScanPool& shared();

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Calls task(0) .. task(parts - 1) at once, task(0) on the calling thread,
  // and returns when all have returned. REQUIRES: 1 <= parts <= threads().
  // Calls from several threads take turns.
  void run(int parts, const std::function<void(int part)>& task);

 private:
  void serve(int part);

  std::mutex run_mutex_;  // one run at a time
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void(int)>* task_ = nullptr;
  int parts_ = 0;
  int running_ = 0;  // helpers still in the current run
  uint64_t run_number_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace rt
