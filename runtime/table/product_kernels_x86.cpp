// The vector kernels of the product pass on x86-64: SSE2, which every x86-64
// processor has, one record at a time; AVX2, chosen at run time, four records
// at a time with byte shuffles. Both check each record's window against the
// form the driver writes in a few lane-wise steps and hand any record that
// fails to the general reader, so what they add is exactly what it would.
//
// The products are added in 64-bit lanes, emptied into the 128-bit sum before
// they could overflow (VectorLayout::flush_every).

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>

#include "runtime/table/dbf_format.h"
#include "runtime/table/product_kernels.h"

namespace rt::product_pass {

namespace {

inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i lanes16(const uint8_t* lanes) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

void empty_lane(uint64_t lane_sum, Sum& sum) {
  if (__builtin_add_overflow(sum.units, static_cast<Units>(lane_sum), &sum.units)) sum.exact = false;
}

// The 128-bit value shifted towards the higher lanes by `bits` (0 to 127),
// from 64-bit shifts: SSE2 shifts whole bytes only by constants. A count past
// 63 shifts everything out, which the three terms rely on.
inline __m128i shift_up(__m128i x, __m128i bits, __m128i bits_less_64, __m128i complement) {
  __m128i within = _mm_sll_epi64(x, bits);
  __m128i carried = _mm_slli_si128(_mm_srl_epi64(x, complement), 8);
  __m128i across = _mm_slli_si128(_mm_sll_epi64(x, bits_less_64), 8);
  return _mm_or_si128(within, _mm_or_si128(carried, across));
}

inline __m128i shift_down(__m128i x, __m128i bits, __m128i bits_less_64, __m128i complement) {
  __m128i within = _mm_srl_epi64(x, bits);
  __m128i carried = _mm_srli_si128(_mm_sll_epi64(x, complement), 8);
  __m128i across = _mm_srli_si128(_mm_srl_epi64(x, bits_less_64), 8);
  return _mm_or_si128(within, _mm_or_si128(carried, across));
}

// A shift by a whole number of lanes known only at run time.
struct LaneShift {
  bool up;
  __m128i bits, bits_less_64, complement;
  explicit LaneShift(int lanes)
      : up(lanes >= 0),
        bits(_mm_cvtsi64_si128(8 * std::abs(lanes))),
        bits_less_64(_mm_cvtsi64_si128(8 * std::abs(lanes) - 64)),
        complement(_mm_cvtsi64_si128(64 - 8 * std::abs(lanes))) {}
  __m128i apply(__m128i x) const {
    return up ? shift_up(x, bits, bits_less_64, complement) : shift_down(x, bits, bits_less_64, complement);
  }
};

}  // namespace

void add_sse2(const Plan& plan, const char* records, int64_t count, Sum& sum) {
  const VectorLayout& l = *plan.layout;
  const __m128i expected = lanes16(l.expected), limit = lanes16(l.limit), first = lanes16(l.first);
  const __m128i over_point = lanes16(l.over_point), kept = lanes16(l.kept);
  const __m128i first_field = lanes16(l.first_field), second_field = lanes16(l.second_field);
  const __m128i one = lanes16(l.one);
  const LaneShift first_shift(l.first_shift), second_shift(l.second_shift);
  const __m128i blank = _mm_set1_epi8(' ' ^ '0');
  const __m128i low_bytes = _mm_set1_epi16(0x00FF), ten = _mm_set1_epi16(10);
  const __m128i hundreds = _mm_set1_epi32(0x00010064), ten_thousands = _mm_set1_epi32(0x00012710);

  uint64_t lane_sum = 0, in_lane = 0;
  for (int64_t i = 0; i < count; ++i) {
    const char* record = records + static_cast<size_t>(i) * plan.record_length;
    __m128i x = _mm_xor_si128(load16(record + l.window), expected);
    __m128i as_written = _mm_cmpeq_epi8(_mm_min_epu8(x, limit), x);
    __m128i is_blank = _mm_cmpeq_epi8(x, blank);
    __m128i leading_blank = _mm_and_si128(is_blank, _mm_or_si128(_mm_slli_si128(is_blank, 1), first));
    if (_mm_movemask_epi8(_mm_or_si128(as_written, leading_blank)) != 0xFFFF) {
      add_record(plan, record, sum);
      continue;
    }
    if (plan.skip_marked && record[0] == dbf::kMarked) continue;
    // The digits' values, the point passed over, each field in its eight bytes.
    x = _mm_and_si128(x, as_written);
    x = _mm_or_si128(_mm_and_si128(_mm_slli_si128(x, 1), over_point), _mm_and_si128(x, kept));
    __m128i digits = _mm_or_si128(_mm_and_si128(first_shift.apply(x), first_field),
                                  _mm_and_si128(second_shift.apply(x), second_field));
    digits = _mm_or_si128(digits, one);
    // Neighbouring digits to 0-99, 0-9999, then the two eight-digit fields.
    __m128i v =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(digits, low_bytes), ten), _mm_srli_epi16(digits, 8));
    v = _mm_madd_epi16(v, hundreds);
    v = _mm_packs_epi32(v, v);
    v = _mm_madd_epi16(v, ten_thousands);
    __m128i product = _mm_mul_epu32(v, _mm_srli_epi64(v, 32));
    lane_sum += static_cast<uint64_t>(_mm_cvtsi128_si64(product));
    ++sum.visible;
    if (++in_lane == l.flush_every) {
      empty_lane(lane_sum, sum);
      lane_sum = in_lane = 0;
    }
  }
  empty_lane(lane_sum, sum);
}

namespace {

#define PEDIDO_AVX2 __attribute__((target("avx2")))

constexpr int64_t kQuadsPerBlock =
    8;  // 32 records checked at once; a block with any other text is read again

// For the marks of four records as bits (first, third, second, fourth: the
// order of their products), which 64-bit lanes to clear.
struct MarkMasks {
  alignas(32) uint64_t lanes[16][4];
  constexpr MarkMasks() : lanes() {
    for (int bits = 0; bits < 16; ++bits)
      for (int lane = 0; lane < 4; ++lane) lanes[bits][lane] = (bits >> lane & 1) ? ~uint64_t{0} : 0;
  }
};
constexpr MarkMasks kMarkMasks;

PEDIDO_AVX2 inline __m256i both_halves(const uint8_t* lanes) {
  return _mm256_broadcastsi128_si256(lanes16(lanes));
}

PEDIDO_AVX2 inline __m256i load_pair(const char* low, const char* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(low)), load16(high), 1);
}

// The constants of a pass, in registers for its whole loop.
struct Avx2Pass {
  __m256i expected, limit, first, gather, one, blank, tens, hundreds, ten_thousands;
  PEDIDO_AVX2 explicit Avx2Pass(const VectorLayout& l)
      : expected(both_halves(l.expected)),
        limit(both_halves(l.limit)),
        first(both_halves(l.first)),
        gather(both_halves(l.gather)),
        one(both_halves(l.one)),
        blank(_mm256_set1_epi8(' ' ^ '0')),
        tens(_mm256_set1_epi16(0x010A)),
        hundreds(_mm256_set1_epi32(0x00010064)),
        ten_thousands(_mm256_set1_epi32(0x00012710)) {}

  // Two records' windows: each lane as written or not (all ones when it is),
  // and the digits of each record's two fields as 4-digit groups.
  PEDIDO_AVX2 __m256i groups(const char* a, const char* b, __m256i& as_written) const {
    __m256i x = _mm256_xor_si256(load_pair(a, b), expected);
    __m256i lane_ok = _mm256_cmpeq_epi8(_mm256_min_epu8(x, limit), x);
    __m256i is_blank = _mm256_cmpeq_epi8(x, blank);
    __m256i leading_blank =
        _mm256_and_si256(is_blank, _mm256_or_si256(_mm256_slli_si256(is_blank, 1), first));
    as_written = _mm256_and_si256(as_written, _mm256_or_si256(lane_ok, leading_blank));
    __m256i digits = _mm256_or_si256(_mm256_shuffle_epi8(_mm256_and_si256(x, lane_ok), gather), one);
    return _mm256_madd_epi16(_mm256_maddubs_epi16(digits, tens), hundreds);
  }

  // The products of four records (a, c, b, d in the order of the lanes).
  PEDIDO_AVX2 __m256i products(const char* a, size_t length, __m256i& as_written) const {
    __m256i ab = groups(a, a + length, as_written);
    __m256i cd = groups(a + 2 * length, a + 3 * length, as_written);
    __m256i v = _mm256_madd_epi16(_mm256_packus_epi32(ab, cd), ten_thousands);
    return _mm256_mul_epu32(v, _mm256_srli_epi64(v, 32));
  }
};

inline unsigned marks_of_four(const char* a, size_t length) {
  return static_cast<unsigned>(a[0] == dbf::kMarked) |
         static_cast<unsigned>(a[2 * length] == dbf::kMarked) << 1 |
         static_cast<unsigned>(a[length] == dbf::kMarked) << 2 |
         static_cast<unsigned>(a[3 * length] == dbf::kMarked) << 3;
}

PEDIDO_AVX2 inline uint64_t lane_total(__m256i lanes) {
  __m128i two = _mm_add_epi64(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(two)) + static_cast<uint64_t>(_mm_extract_epi64(two, 1));
}

template <bool kSkipMarked>
PEDIDO_AVX2 void add_quads(const Plan& plan, const char* records, int64_t count, Sum& sum) {
  const VectorLayout& l = *plan.layout;
  const Avx2Pass pass(l);
  const size_t length = plan.record_length;
  const char* window = records + l.window;
  const int64_t quads = count / 4;
  // As many blocks a span as a lane can add without overflow.
  const int64_t blocks_per_span = std::max<int64_t>(
      1, static_cast<int64_t>(std::min<uint64_t>(l.flush_every / kQuadsPerBlock, uint64_t{1} << 40)));

  int64_t q = 0;
  while (q < quads) {
    __m256i span = _mm256_setzero_si256();
    for (int64_t b = 0; b < blocks_per_span && q < quads; ++b) {
      const int64_t in_block = std::min(kQuadsPerBlock, quads - q);
      const char* first = window + static_cast<size_t>(4 * q) * length;
      __m256i block = _mm256_setzero_si256();
      __m256i as_written = _mm256_set1_epi8(-1);
      int64_t marked = 0;
      for (int64_t k = 0; k < in_block; ++k) {
        const char* a = first + static_cast<size_t>(4 * k) * length;
        __m256i product = pass.products(a, length, as_written);
        if constexpr (kSkipMarked) {
          unsigned marks = marks_of_four(a - l.window, length);
          marked += __builtin_popcount(marks);
          product = _mm256_andnot_si256(
              _mm256_load_si256(reinterpret_cast<const __m256i*>(kMarkMasks.lanes[marks])), product);
        }
        block = _mm256_add_epi64(block, product);
      }
      if (_mm256_testc_si256(as_written, _mm256_set1_epi8(-1))) {
        span = _mm256_add_epi64(span, block);
        sum.visible += 4 * in_block - marked;
      } else {
        add_sse2(plan, first - l.window, 4 * in_block, sum);
      }
      q += in_block;
    }
    empty_lane(lane_total(span), sum);
  }
  const int64_t done = 4 * q;
  if (done < count) add_sse2(plan, records + static_cast<size_t>(done) * length, count - done, sum);
}

}  // namespace

bool has_avx2() { return __builtin_cpu_supports("avx2"); }

void add_avx2(const Plan& plan, const char* records, int64_t count, Sum& sum) {
  if (plan.skip_marked) {
    add_quads<true>(plan, records, count, sum);
  } else {
    add_quads<false>(plan, records, count, sum);
  }
}

}  // namespace rt::product_pass

#endif
