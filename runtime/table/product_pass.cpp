// The order total's pass over records in memory (product_pass.h): the portable
// kernel, and the choice of the fastest one this processor has.
#include "runtime/table/product_pass.h"

#include "runtime/table/dbf_format.h"
#include "runtime/table/product_kernels.h"
#include "runtime/text/number_units.h"

namespace rt::product_pass {

namespace {

void add_portable(const Plan& plan, const char* records, int64_t count, Sum& sum) {
  for (int64_t i = 0; i < count; ++i)
    add_record(plan, records + static_cast<size_t>(i) * plan.record_length, sum);
}

Kernel fastest_kernel() {
#if defined(__x86_64__)
  return has_avx2() ? Kernel::kAvx2 : Kernel::kSse2;
#else
  return Kernel::kPortable;
#endif
}

}  // namespace

// The layout is worked out from the members, not from the moved-from parameter, so columns and
// record_length must stay declared before layout.
Plan::Plan(std::vector<Column> columns_in, size_t record_length_in, bool skip_marked_in)
    : columns(std::move(columns_in)),
      record_length(record_length_in),
      skip_marked(skip_marked_in),
      layout(vector_layout(columns, record_length)) {}

void add_record(const Plan& plan, const char* record, Sum& sum) {
  if (plan.skip_marked && record[0] == dbf::kMarked) return;
  // Counted before the factors are read: a record whose text fails is still visible.
  ++sum.visible;
  Units product = 1;
  for (const Column& c : plan.columns) {
    // A field that is not numeric makes the product 0, and the columns after it are not read.
    if (!c.numeric) {
      product = 0;
      break;
    }
    const char* text = record + c.offset;
    int64_t value;
    // The quick reader for the driver's own form goes first, the general one takes what it
    // refuses. Values are whole units: 12.50 at two decimals is 1250, and times 3 it adds 3750.
    if (!(has_written_form(c.width, c.decimals) && written_form_units(text, c.width, c.decimals, value)) &&
        !general_units({text, static_cast<size_t>(c.width)}, c.decimals, value)) {
      // The record's product is left out and later records still add, so units counts only while
      // exact is true.
      sum.exact = false;
      return;
    }
    product *= value;  // two factors of 64 bits always fit
  }
  if (__builtin_add_overflow(sum.units, product, &sum.units)) sum.exact = false;
}

void add_with(Kernel kernel, const Plan& plan, const char* records, int64_t count, Sum& sum) {
  // The vector kernels dereference the layout, so a plan without one goes to the portable kernel
  // whatever was asked for.
  if (!plan.layout) kernel = Kernel::kPortable;
  switch (kernel) {
#if defined(__x86_64__)
    case Kernel::kAvx2:
      add_avx2(plan, records, count, sum);
      return;
    case Kernel::kSse2:
      add_sse2(plan, records, count, sum);
      return;
#endif
    default:
      add_portable(plan, records, count, sum);
      return;
  }
}

void add(const Plan& plan, const char* records, int64_t count, Sum& sum) {
  // The processor is asked once, at the first call; the language makes this initialisation safe
  // between threads.
  static const Kernel fastest = fastest_kernel();
  add_with(fastest, plan, records, count, sum);
}

std::vector<Kernel> kernels_here() {
  std::vector<Kernel> kernels{Kernel::kPortable};
#if defined(__x86_64__)
  kernels.push_back(Kernel::kSse2);
  if (has_avx2()) kernels.push_back(Kernel::kAvx2);
#endif
  return kernels;
}

}  // namespace rt::product_pass
