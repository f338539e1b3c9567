// The scan pool (scan_pool.h): helper threads that sleep between scans, each
// woken by the caller for its part of a scan.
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
  // Every helper is woken from here, before the caller starts its own part: a
  // release costs microseconds, and a helper woken by another helper would
  // first wait for that one to be scheduled, which after an idle pause between
  // two keys cost more than a millisecond a scan.
  for (int part = 1; part < parts; ++part) helpers_[static_cast<size_t>(part - 1)]->wake.release();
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
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (!open_ || part >= parts_ || joined == run_number_) continue;  // a wake-up of a run that is over
      joined = run_number_;
      task = task_;
      ++inside_;
    }
    (*task)(part);
    std::lock_guard lock(mutex_);
    if (--inside_ == 0) left_.notify_one();
  }
}

}  // namespace rt
