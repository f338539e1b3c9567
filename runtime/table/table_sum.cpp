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

// The records a scan reads: `count` of `record_length` bytes, the first at
// `first_offset` of `file`.
struct Extent {
  File& file;
  uint64_t first_offset;
  int64_t count;
  size_t record_length;
};

// The records cut into chunks that fit a core's L2 cache.
struct Chunking {
  explicit Chunking(const Extent& e)
      : per_chunk(std::max<int64_t>(1, static_cast<int64_t>(kChunkBytes / e.record_length))),
        chunks((e.count + per_chunk - 1) / per_chunk),
        chunk_bytes(static_cast<size_t>(per_chunk) * e.record_length) {}
  int64_t per_chunk;
  int64_t chunks;
  size_t chunk_bytes;
};

// What a whole scan found.
struct ScanTotal {
  Table::Units units = 0;
  int64_t visible = 0;
  bool exact = true;
  // A read failed (errno `failed_errno`), or came back short: the file was cut
  // under the scan, which the system reports with no code.
  bool read_failed = false;
  int failed_errno = 0;
};

// As many parts as the pool has threads, but none with fewer than
// kChunksPerPart chunks, and one where the file takes no concurrent reads.
int parts_for(const Chunking& chunking, const File& file, const ScanPool& pool) {
  if (!file.concurrent_reads()) return 1;
  return static_cast<int>(std::clamp<int64_t>(chunking.chunks / kChunksPerPart, 1, pool.threads()));
}

// Sums the parts; inexact when the total does not fit the units.
void add_parts(const std::vector<PartResult>& results, ScanTotal& total) {
  for (const PartResult& r : results) {
    total.visible += r.sum.visible;
    if (__builtin_add_overflow(total.units, r.sum.units, &total.units)) total.exact = false;
  }
}

// Reads the extent chunk by chunk on the scan pool's threads, each chunk taken
// from a shared counter by whichever thread is free, and adds each chunk's
// products with the product pass. Stops early once a read fails or a sum went
// past the units.
ScanTotal scan(const Extent& extent, const product_pass::Plan& plan) {
  const Chunking chunking(extent);
  ScanPool& pool = ScanPool::shared();
  const int parts = parts_for(chunking, extent.file, pool);

  std::atomic<int64_t> next_chunk{0};
  std::atomic<bool> read_failed{false};
  std::atomic<int> failed_errno{0};
  std::atomic<bool> inexact{false};
  std::vector<PartResult> results(static_cast<size_t>(parts));

  pool.run(parts, [&](int part) {
    char* buffer = chunk_buffer(chunking.chunk_bytes);
    product_pass::Sum& sum = results[static_cast<size_t>(part)].sum;
    for (int64_t c = next_chunk++; c < chunking.chunks && !read_failed && !inexact; c = next_chunk++) {
      const int64_t first = c * chunking.per_chunk;  // from 0
      const int64_t n = std::min(chunking.per_chunk, extent.count - first);
      const size_t want = static_cast<size_t>(n) * extent.record_length;
      IoResult r = extent.file.read_at(
          extent.first_offset + static_cast<uint64_t>(first) * extent.record_length, buffer, want);
      if (r.error != 0 || r.bytes < want) {
        if (r.error != 0) failed_errno = r.error;  // an error some worker met outweighs a short read
        read_failed = true;
        return;
      }
      product_pass::add(plan, buffer, n, sum);
      if (!sum.exact) inexact = true;
    }
  });

  ScanTotal total;
  total.read_failed = read_failed;
  total.failed_errno = failed_errno;
  total.exact = !inexact;
  if (!total.read_failed) add_parts(results, total);
  return total;
}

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
  const ScanTotal total = scan({*file_, offset_of(1), count_, record_length_},
                               product_pass::Plan(std::move(columns), record_length_, hide_deleted_));
  if (total.read_failed) return read_error(total.failed_errno);
  exact = total.exact;
  units = exact ? total.units : 0;
  go_end(total.visible == 0);
  return {};
}

}  // namespace rt
