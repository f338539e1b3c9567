#include "runtime/table/scan_pool.h"

#include <algorithm>

#include "runtime/table/usable_cpus.h"

namespace rt {

ScanPool::ScanPool(int threads) {
  for (int part = 1; part < std::max(threads, 1); ++part)
    workers_.emplace_back([this, part] { serve(part); });
}

ScanPool::~ScanPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

ScanPool& ScanPool::shared() {
  static ScanPool pool(usable_cpus());
  return pool;
}

void ScanPool::run(int parts, const std::function<void(int)>& task) {
  std::lock_guard turn(run_mutex_);
  parts = std::clamp(parts, 1, threads());
  if (parts > 1) {
    std::lock_guard lock(mutex_);
    task_ = &task;
    parts_ = parts;
    running_ = parts - 1;
    ++run_number_;
  }
  if (parts > 1) wake_.notify_all();
  task(0);
  if (parts > 1) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0; });
    task_ = nullptr;
  }
}

void ScanPool::serve(int part) {
  uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || run_number_ != seen; });
    if (stopping_) return;
    seen = run_number_;
    if (part >= parts_) continue;
    const std::function<void(int)>* task = task_;
    lock.unlock();
    (*task)(part);
    lock.lock();
    if (--running_ == 0) finished_.notify_one();
  }
}

}  // namespace rt
