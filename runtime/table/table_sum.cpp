// The whole-table scan behind a ProductSumBlock: fixed-size chunks of records
// read and summed by a few threads, each with its own buffer, the sums kept
// as exact integer counts of the smallest decimal unit.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "runtime/table/table.h"

namespace rt {

namespace {

constexpr size_t kChunkBytes = size_t{64} << 10;  // per thread: memory stays small
constexpr int kMaxThreads = 8;
constexpr int64_t kPow10[] = {1,          10,          100,          1000,          10000,
                              100000,     1000000,     10000000,     100000000,     1000000000,
                              10000000000, 100000000000, 1000000000000, 10000000000000};

// The field's text as a count of 10^-decimals units. The form this driver
// writes (blanks, a minus, digits, a point, exactly `decimals` digits) is read
// digit by digit; anything else goes through the double reading, rounded.
// False when the count does not fit 64 bits (numbers far wider than the
// driver writes, found in a damaged or foreign file).
bool field_units(std::string_view text, int decimals, int64_t& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end && *p == ' ') ++p;
  bool negative = p < end && *p == '-';
  if (negative) ++p;
  int64_t units = 0;
  int digits = 0, fraction = -1;
  for (; p < end; ++p) {
    unsigned d = static_cast<unsigned>(*p - '0');
    if (d < 10) {
      if (++digits > 18) break;  // past what 64 bits hold: read as a double
      units = units * 10 + d;
      if (fraction >= 0) ++fraction;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (fraction < 0) fraction = 0;
  if (p == end && fraction <= decimals && decimals <= 13 && digits + decimals - fraction <= 18) {
    units *= kPow10[decimals - fraction];
    out = negative ? -units : units;
    return true;
  }
  double scaled = Table::read_number(text) * std::pow(10.0, decimals);
  if (!(std::fabs(scaled) < 9.2e18)) return false;
  out = std::llround(scaled);
  return true;
}

// The form this driver writes, right-aligned in a field of `width` <= 18: blanks,
// a minus, digits, and with decimals a point `decimals` places from the end.
// False for anything else (the caller then reads the text the general way).
inline bool written_form_units(const char* p, int width, int decimals, int64_t& out) {
  const char* end = p + width;
  const char* point = decimals > 0 ? end - decimals - 1 : end;
  if (decimals > 0 && *point != '.') return false;
  while (p < point && *p == ' ') ++p;
  bool negative = p < point && *p == '-';
  p += negative;
  int64_t units = 0;
  for (; p < point; ++p) {
    unsigned d = static_cast<unsigned>(*p - '0');
    if (d > 9) return false;
    units = units * 10 + d;
  }
  for (p = point + (decimals > 0); p < end; ++p) {
    unsigned d = static_cast<unsigned>(*p - '0');
    if (d > 9) return false;
    units = units * 10 + d;
  }
  out = negative ? -units : units;
  return true;
}

struct Column {
  uint32_t offset;
  int width, decimals;
  bool numeric, fast;
};

}  // namespace

Failure Table::sum_products(const std::vector<int>& positions, Units& units, int& decimals, bool& exact) {
  units = 0;
  decimals = 0;
  exact = true;
  if (Failure f = flush()) return f;
  for (int p : positions) decimals += numeric_[static_cast<size_t>(p - 1)] ? field(p).decimals : 0;
  std::vector<Column> columns;
  for (int p : positions) {
    size_t f = static_cast<size_t>(p - 1);
    int width = fields_[f].width, places = fields_[f].decimals;
    columns.push_back({offsets_[f], width, places, numeric_[f] != 0,
                       width <= 18 && places >= 0 && places < width});
  }

  const int64_t per_chunk = std::max<int64_t>(1, static_cast<int64_t>(kChunkBytes / record_length_));
  const int64_t chunks = (count_ + per_chunk - 1) / per_chunk;
  std::atomic<int64_t> next_chunk{0};
  // A read that came back short (the file cut under us) fails the scan as a
  // read error without an operating-system code: the system reported none.
  std::atomic<bool> read_failed{false};
  std::atomic<int> failed_errno{0};
  std::atomic<int64_t> visible_records{0};
  // Two factors of 64 bits always multiply within Units; the sums are checked.
  std::atomic<bool> overflow{positions.size() > 2};

  const size_t chunk_bytes = static_cast<size_t>(per_chunk) * record_length_;
  int threads = static_cast<int>(std::min<int64_t>({chunks, kMaxThreads, std::thread::hardware_concurrency()}));
  if (chunks < 8 || !file_->concurrent_reads()) threads = 1;
  // One allocation by this thread for every worker: no per-thread heap arenas.
  std::vector<char> buffers(chunk_bytes * static_cast<size_t>(std::max(threads, 1)));

  auto work = [&](Units& result, char* buffer) {
    Units sum = 0;  // local: the threads' results share a cache line
    int64_t seen = 0;
    for (int64_t c = next_chunk++; c < chunks && !read_failed && !overflow; c = next_chunk++) {
      int64_t first = 1 + c * per_chunk;
      int64_t n = std::min(per_chunk, count_ - first + 1);
      size_t want = static_cast<size_t>(n) * record_length_;
      IoResult r = file_->read_at(offset_of(first), buffer, want);
      if (r.error != 0 || r.bytes < want) {
        if (r.error != 0) failed_errno = r.error;  // an error some worker met outweighs a short read
        read_failed = true;
        break;
      }
      for (int64_t i = 0; i < n; ++i) {
        const char* record = buffer + static_cast<size_t>(i) * record_length_;
        if (!visible(record)) continue;
        ++seen;
        Units product = 1;
        for (const Column& column : columns) {
          if (!column.numeric) {
            product = 0;
            break;
          }
          int64_t value;
          const char* text = record + column.offset;
          if (!(column.fast && written_form_units(text, column.width, column.decimals, value)) &&
              !field_units({text, static_cast<size_t>(column.width)}, column.decimals, value)) {
            overflow = true;
            break;
          }
          product *= value;
        }
        if (__builtin_add_overflow(sum, product, &sum)) overflow = true;
      }
    }
    visible_records += seen;
    result = sum;
  };

  if (threads <= 1) {
    work(units, buffers.data());
  } else {
    std::vector<Units> sums(static_cast<size_t>(threads), 0);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
      pool.emplace_back(work, std::ref(sums[static_cast<size_t>(t)]), buffers.data() + chunk_bytes * static_cast<size_t>(t));
    work(sums[0], buffers.data());
    for (std::thread& t : pool) t.join();
    for (Units s : sums) {
      if (__builtin_add_overflow(units, s, &units)) overflow = true;
    }
  }
  if (read_failed) return read_error(failed_errno);
  if (overflow) {
    units = 0;
    exact = false;
  }
  go_end(visible_records == 0);
  return {};
}

}  // namespace rt
