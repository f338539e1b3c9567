// Where the digits of the order total's fields lie in a 16-byte window
// (vector_layout.h), for the vector kernels.
#include "runtime/table/vector_layout.h"

#include <algorithm>
#include <limits>

namespace rt::product_pass {

namespace {

constexpr int kLanes = 16;
constexpr int kMaxDigits = 8;  // an eight-digit number is what the multiply-adds make

// The point takes one character of the width: width 6 with 2 decimals has 5 digits.
int digit_count(const Column& c) { return c.decimals > 0 ? c.width - 1 : c.width; }

bool fits(const Column& c) {
  return c.numeric && c.width >= 1 && c.decimals >= 0 && (c.decimals == 0 || c.decimals < c.width) &&
         digit_count(c) <= kMaxDigits;
}

void set_lanes(uint8_t* lanes, int from, int to) {  // [from, to)
  for (int i = from; i < to; ++i) lanes[i] = 0xFF;
}

uint64_t largest(int digits) {
  uint64_t n = 1;
  for (int i = 0; i < digits; ++i) n *= 10;
  return n - 1;
}

}  // namespace

std::optional<VectorLayout> vector_layout(const std::vector<Column>& columns, size_t record_length) {
  if (columns.empty() || columns.size() > 2) return std::nullopt;
  uint32_t start = std::numeric_limits<uint32_t>::max(), end = 0;
  for (const Column& c : columns) {
    if (!fits(c)) return std::nullopt;
    start = std::min(start, c.offset);
    end = std::max(end, c.offset + static_cast<uint32_t>(c.width));
  }
  if (end - start > kLanes || end > record_length) return std::nullopt;

  VectorLayout l;
  l.window = start;
  std::fill(std::begin(l.gather), std::end(l.gather), uint8_t{0x80});
  std::fill(std::begin(l.limit), std::end(l.limit), uint8_t{0xFF});
  uint64_t largest_product = 1;
  for (size_t k = 0; k < columns.size(); ++k) {
    const Column& c = columns[k];
    const int s = static_cast<int>(c.offset - start);
    const int e = s + c.width - 1;                           // last lane
    // Without decimals the point's lane lies past the last lane, so no lane of the loops below
    // matches it.
    const int pt = c.decimals > 0 ? e - c.decimals : e + 1;  // the point's lane
    for (int lane = s; lane <= e; ++lane) {
      l.expected[lane] = lane == pt ? '.' : '0';
      l.limit[lane] = lane == pt ? 0 : 9;
    }
    l.first[s] = 0xFF;
    if (c.decimals > 0) {
      // With s = 0, width 6 and 2 decimals, the point is in lane 3: lanes 1 to 3 take the integer
      // digits from 0 to 2, closing the gap, and lanes 4 and 5 stay.
      set_lanes(l.over_point, s + 1, pt + 1);
      set_lanes(l.kept, pt + 1, e + 1);
    } else {
      set_lanes(l.kept, s, e + 1);
    }
    // Digits from the last one back, the point passed over, into the bytes
    // that end at the field's place.
    const int place = k == 0 ? 7 : 15;
    int byte = place;
    for (int lane = e; lane >= s; --lane) {
      if (lane == pt) continue;
      // In that example bytes 7 to 3 take lanes 5, 4, 2, 1 and 0. The eight-digit limit keeps the
      // first field within bytes 0 to 7 and the second within 8 to 15.
      l.gather[byte--] = static_cast<uint8_t>(lane);
    }
    uint8_t* field = k == 0 ? l.first_field : l.second_field;
    set_lanes(field, byte + 1, place + 1);
    (k == 0 ? l.first_shift : l.second_shift) = place - e;
    largest_product *= largest(digit_count(c));
  }
  if (columns.size() == 1) l.one[15] = 1;
  // Two eight-digit columns have a largest product of 99999999 squared, which allows 1844
  // additions before a 64-bit sum could overflow.
  l.flush_every = std::numeric_limits<uint64_t>::max() / std::max<uint64_t>(largest_product, 1);
  return l;
}

}  // namespace rt::product_pass
