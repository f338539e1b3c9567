// Where the digits of one or two numeric fields lie in a 16-byte window of the
// record, for the vector kernels of the order total: which lanes must hold
// digits, leading blanks or the point for the text to be in the form this
// driver writes, and where each digit goes so that the first field's digits
// end at byte 7 and the second field's at byte 15 (then eight-digit numbers
// are made by the usual multiply-adds of neighbouring lanes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace rt::product_pass {

// A field of the record that takes part in the product.
struct Column {
  uint32_t offset;  // in the record
  int width, decimals;
  bool numeric;
};

struct VectorLayout {
  uint32_t window = 0;  // offset in the record of the 16 bytes that hold every column
  // The check against the written form, lane by lane: a lane is as written
  // when (text ^ expected) <= limit (a digit: expected '0', limit 9; the point:
  // expected '.', limit 0; a lane of no field: limit 0xFF), or when it is a
  // blank of the integer part with only blanks before it in its field (a blank
  // xor '0' is 0x10; `first` marks the first lane of each field).
  alignas(16) uint8_t expected[16]{};
  alignas(16) uint8_t limit[16]{};
  alignas(16) uint8_t first[16]{};
  // Byte shuffle: for each byte of the result, the lane its digit comes from
  // (0x80: none, a zero).
  alignas(16) uint8_t gather[16]{};
  // Added after the gather: with a single column, a second factor of 1.
  alignas(16) uint8_t one[16]{};

  // Without a byte shuffle (SSE2), the same in three steps: the integer parts
  // moved up one lane over the point, then each field shifted to its place.
  alignas(16) uint8_t over_point[16]{};    // lanes that take the lane below
  alignas(16) uint8_t kept[16]{};          // lanes that stay
  alignas(16) uint8_t first_field[16]{};   // the first field's digits once in place
  alignas(16) uint8_t second_field[16]{};  // the second field's
  int first_shift = 0;                     // lanes up (negative: down) to the first field's place
  int second_shift = 0;                    // lanes up to the second field's place

  // How many products a 64-bit lane can add before it could overflow.
  uint64_t flush_every = 1;
};

// The layout of `columns` in records of `record_length`, or none when a column
// is not numeric, has more than eight digits, or the columns do not fit one
// 16-byte window.
std::optional<VectorLayout> vector_layout(const std::vector<Column>& columns, size_t record_length);

}  // namespace rt::product_pass
