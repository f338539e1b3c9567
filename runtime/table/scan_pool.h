// Threads kept for whole-table scans, so that a scan costs no thread start:
// they sleep between scans. The caller's thread takes part, so a pool of one
// thread starts none; the caller wakes every helper of a run before it starts
// its own part.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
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

  int threads() const { return static_cast<int>(helpers_.size()) + 1; }

  // Calls task(0) on the calling thread and task(1) .. task(parts - 1) on
  // helpers, and returns when every call that started has returned. A helper
  // that wakes only after task(0) has returned is not waited for and does not
  // call the task: the task must share its work out as it goes (from a common
  // counter), so that task(0) alone would do it all. Calls from several
  // threads take turns. REQUIRES: 1 <= parts <= threads().
  void run(int parts, const std::function<void(int part)>& task);

 private:
  struct Helper {
    std::counting_semaphore<> wake{0};  // a wake-up may outlive its run: then it is passed over
    std::thread thread;
  };

  void serve(int part, Helper& self);

  std::mutex run_turn_;  // one run at a time
  std::mutex mutex_;     // guards what follows
  std::condition_variable left_;
  const std::function<void(int)>* task_ = nullptr;
  int parts_ = 0;
  uint64_t run_number_ = 0;
  bool open_ = false;  // helpers may still join the run
  int inside_ = 0;     // helpers in the task now
  bool stopping_ = false;
  std::vector<std::unique_ptr<Helper>> helpers_;  // helper k runs part k + 1
};

}  // namespace rt
