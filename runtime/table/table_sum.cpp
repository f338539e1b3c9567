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

constexpr size_t kChunkBytes = size_t{256} << 10;
constexpr int kMaxThreads = 8;
constexpr int64_t kPow10[] = {1,          10,          100,          1000,          10000,
                              100000,     1000000,     10000000,     100000000,     1000000000,
                              10000000000, 100000000000, 1000000000000, 10000000000000};

// The field's text as a count of 10^-decimals units. The form this driver
// writes (blanks, a minus, digits, a point, exactly `decimals` digits) is read
// digit by digit; anything else goes through the double reading, rounded.
Table::Units field_units(std::string_view text, int decimals) {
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
      units = units * 10 + d;
      ++digits;
      if (fraction >= 0) ++fraction;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (fraction < 0) fraction = 0;
  if (p == end && digits <= 17 && fraction <= decimals && decimals <= 13) {
    units *= kPow10[decimals - fraction];
    return negative ? -units : units;
  }
  double value = Table::read_number(text);
  return static_cast<Table::Units>(std::llround(value * std::pow(10.0, decimals)));
}

}  // namespace

Failure Table::sum_products(const std::vector<int>& positions, Units& units, int& decimals) {
  units = 0;
  decimals = 0;
  if (Failure f = flush()) return f;
  for (int p : positions) decimals += numeric_[static_cast<size_t>(p - 1)] ? field(p).decimals : 0;

  const int64_t per_chunk = std::max<int64_t>(1, static_cast<int64_t>(kChunkBytes / record_length_));
  const int64_t chunks = (count_ + per_chunk - 1) / per_chunk;
  std::atomic<int64_t> next_chunk{0};
  std::atomic<int> failed_errno{0};
  std::atomic<int64_t> visible_records{0};

  auto work = [&](Units& sum) {
    std::vector<char> buffer(static_cast<size_t>(per_chunk) * record_length_);
    int64_t seen = 0;
    for (int64_t c = next_chunk++; c < chunks && failed_errno == 0; c = next_chunk++) {
      int64_t first = 1 + c * per_chunk;
      int64_t n = std::min(per_chunk, count_ - first + 1);
      size_t want = static_cast<size_t>(n) * record_length_;
      IoResult r = file_->read_at(offset_of(first), buffer.data(), want);
      if (r.error != 0) {
        failed_errno = r.error;
        break;
      }
      int64_t whole = static_cast<int64_t>(r.bytes / record_length_);  // a file cut short ends early
      for (int64_t i = 0; i < whole; ++i) {
        const char* record = buffer.data() + static_cast<size_t>(i) * record_length_;
        if (!visible(record)) continue;
        ++seen;
        Units product = 1;
        for (int p : positions) {
          size_t f = static_cast<size_t>(p - 1);
          if (!numeric_[f]) {
            product = 0;
            break;
          }
          product *= field_units({record + offsets_[f], static_cast<size_t>(fields_[f].width)}, fields_[f].decimals);
        }
        sum += product;
      }
    }
    visible_records += seen;
  };

  int threads = static_cast<int>(std::min<int64_t>({chunks, kMaxThreads, std::thread::hardware_concurrency()}));
  if (threads <= 1 || chunks < 8 || !file_->concurrent_reads()) {
    work(units);
  } else {
    std::vector<Units> sums(static_cast<size_t>(threads), 0);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, std::ref(sums[static_cast<size_t>(t)]));
    work(sums[0]);
    for (std::thread& t : pool) t.join();
    for (Units s : sums) units += s;
  }
  if (failed_errno != 0) return read_error(failed_errno);
  go_end(visible_records == 0);
  return {};
}

}  // namespace rt
