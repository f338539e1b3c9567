// The whole-table scan behind a ProductSumBlock: the file cut into chunks that
// stay in a core's L2 cache (for the kernel's copy and for the pass over it),
// handed out from a shared counter to the threads of the scan pool as each
// becomes free (a helper that wakes late finds none left and costs nothing),
// each chunk read into its thread's own buffer and summed by the product pass.

#include <algorithm>
#include <atomic>
#include <memory>

#include "runtime/table/product_pass.h"
#include "runtime/table/scan_pool.h"
#include "runtime/table/table.h"

namespace rt {

namespace {

constexpr size_t kChunkBytes = size_t{64} << 10;
// Below this many chunks a part, waking another thread costs more than it saves.
constexpr int64_t kChunksPerPart = 4;

// The calling thread's chunk buffer, kept between scans (the pool's threads
// live on, so each allocates once).
char* chunk_buffer(size_t bytes) {
  thread_local std::unique_ptr<char[]> buffer;
  thread_local size_t size = 0;
  if (size < bytes + product_pass::kPadding) {
    size = bytes + product_pass::kPadding;
    buffer = std::make_unique<char[]>(size);  // zeroed: the padding is read, never used
  }
  return buffer.get();
}

// One part's share of a scan, on its own cache line: the parts finish at
// different moments and write their results then.
struct alignas(64) PartResult {
  product_pass::Sum sum;
};

}  // namespace

Failure Table::sum_products(const std::vector<int>& positions, Units& units, int& decimals, bool& exact) {
  units = 0;
  decimals = 0;
  exact = true;
  if (Failure f = flush()) return f;
  for (int p : positions) decimals += numeric_[static_cast<size_t>(p - 1)] ? field(p).decimals : 0;
  if (positions.empty() || positions.size() > 2) {  // products of more factors may not fit the units
    exact = false;
    go_end(true);
    return {};
  }
  std::vector<product_pass::Column> columns;
  for (int p : positions) {
    size_t f = static_cast<size_t>(p - 1);
    columns.push_back({offsets_[f], fields_[f].width, fields_[f].decimals, numeric_[f] != 0});
  }
  const product_pass::Plan plan(std::move(columns), record_length_, hide_deleted_);

  const int64_t per_chunk = std::max<int64_t>(1, static_cast<int64_t>(kChunkBytes / record_length_));
  const int64_t chunks = (count_ + per_chunk - 1) / per_chunk;
  const size_t chunk_bytes = static_cast<size_t>(per_chunk) * record_length_;
  ScanPool& pool = ScanPool::shared();
  int parts = static_cast<int>(std::clamp<int64_t>(chunks / kChunksPerPart, 1, pool.threads()));
  if (!file_->concurrent_reads()) parts = 1;

  std::atomic<int64_t> next_chunk{0};
  // A read that came back short (the file cut under us) fails the scan as a
  // read error without an operating-system code: the system reported none.
  std::atomic<bool> read_failed{false};
  std::atomic<int> failed_errno{0};
  std::atomic<bool> inexact{false};
  std::vector<PartResult> results(static_cast<size_t>(parts));

  pool.run(parts, [&](int part) {
    char* buffer = chunk_buffer(chunk_bytes);
    product_pass::Sum& sum = results[static_cast<size_t>(part)].sum;
    for (int64_t c = next_chunk++; c < chunks && !read_failed && !inexact; c = next_chunk++) {
      int64_t first = 1 + c * per_chunk;
      int64_t n = std::min(per_chunk, count_ - first + 1);
      size_t want = static_cast<size_t>(n) * record_length_;
      IoResult r = file_->read_at(offset_of(first), buffer, want);
      if (r.error != 0 || r.bytes < want) {
        if (r.error != 0) failed_errno = r.error;  // an error some worker met outweighs a short read
        read_failed = true;
        return;
      }
      product_pass::add(plan, buffer, n, sum);
      if (!sum.exact) inexact = true;
    }
  });

  if (read_failed) return read_error(failed_errno);
  int64_t visible_records = 0;
  for (const PartResult& r : results) {
    visible_records += r.sum.visible;
    if (__builtin_add_overflow(units, r.sum.units, &units)) inexact = true;
  }
  if (inexact) {
    units = 0;
    exact = false;
  }
  go_end(visible_records == 0);
  return {};
}

}  // namespace rt
