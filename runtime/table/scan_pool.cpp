#include "runtime/table/scan_pool.h"

#include <algorithm>
#include <system_error>

#include "runtime/table/usable_cpus.h"

namespace rt {

ScanPool::ScanPool(int threads) {
  for (int part = 1; part < std::max(threads, 1); ++part) {
    auto helper = std::make_unique<Helper>();
    try {
      helper->thread = std::thread([this, part, &self = *helper] { serve(part, self); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had (a process limit): the scans use fewer
    }
    helpers_.push_back(std::move(helper));
  }
}

ScanPool::~ScanPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  for (auto& h : helpers_) h->wake.release();
  for (auto& h : helpers_) h->thread.join();
}

ScanPool& ScanPool::shared() {
  static ScanPool pool(usable_cpus());
  return pool;
}

// Part p wakes parts 2p + 1 and 2p + 2 of the run.
void ScanPool::wake_children(int part, int parts) {
  for (int child = 2 * part + 1; child <= 2 * part + 2 && child < parts; ++child)
    helpers_[static_cast<size_t>(child - 1)]->wake.release();
}

void ScanPool::run(int parts, const std::function<void(int)>& task) {
  std::lock_guard turn(run_turn_);
  parts = std::clamp(parts, 1, threads());
  if (parts == 1) {
    task(0);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    parts_ = parts;
    open_ = true;
    ++run_number_;
  }
  wake_children(0, parts);
  task(0);
  std::unique_lock lock(mutex_);
  open_ = false;
  left_.wait(lock, [this] { return inside_ == 0; });
  task_ = nullptr;
}

void ScanPool::serve(int part, Helper& self) {
  uint64_t joined = 0;  // the last run this helper took part in
  for (;;) {
    self.wake.acquire();
    const std::function<void(int)>* task;
    int parts;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (!open_ || part >= parts_ || joined == run_number_) continue;  // a wake-up of a run that is over
      joined = run_number_;
      task = task_;
      parts = parts_;
      ++inside_;
    }
    wake_children(part, parts);
    (*task)(part);
    std::lock_guard lock(mutex_);
    if (--inside_ == 0) left_.notify_one();
  }
}

}  // namespace rt
