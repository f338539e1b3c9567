// The pass over a run of records in memory behind the order total: the sum,
// over the visible records, of the product of one or two numeric fields, as
// exact integer units. Fields in the form this driver writes, of at most eight
// digits each, are read several records at a time with vector instructions
// where the processor has them; any other text goes through the general reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/table/vector_layout.h"

namespace rt::product_pass {

__extension__ typedef __int128 Units;

// Bytes the caller leaves readable after the last record: a vector read of a
// record's fields may run past the record's end.
constexpr size_t kPadding = 32;

// What a pass adds up, worked out once per scan.
struct Plan {
  // REQUIRES: one or two columns, each inside a record of `record_length`.
  Plan(std::vector<Column> columns, size_t record_length, bool skip_marked);

  std::vector<Column> columns;
  size_t record_length;
  bool skip_marked;                    // records marked for removal add nothing
  std::optional<VectorLayout> layout;  // when the vector kernels can read the columns
};

struct Sum {
  Units units = 0;
  int64_t visible = 0;  // records that were not skipped
  bool exact = true;    // false: a factor or the sum went past the units
};

enum class Kernel { kPortable, kSse2, kAvx2 };

// Adds the products of the `count` records at `records` to `sum`, with the
// fastest kernel this processor has. REQUIRES: kPadding readable bytes after
// the last record.
void add(const Plan& plan, const char* records, int64_t count, Sum& sum);

// The same with a chosen kernel, for tests; one of kernels_here().
void add_with(Kernel kernel, const Plan& plan, const char* records, int64_t count, Sum& sum);
std::vector<Kernel> kernels_here();

// One record through the general reader (what the kernels do with any record
// whose text they do not take).
void add_record(const Plan& plan, const char* record, Sum& sum);

}  // namespace rt::product_pass
