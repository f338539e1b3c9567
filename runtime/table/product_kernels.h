// The vector kernels of the product pass, for product_pass.cpp to dispatch to.
// Each adds the products of `count` records as product_pass::add does.
#pragma once

#include "runtime/table/product_pass.h"

namespace rt::product_pass {

#if defined(__x86_64__)
void add_sse2(const Plan& plan, const char* records, int64_t count, Sum& sum);
void add_avx2(const Plan& plan, const char* records, int64_t count, Sum& sum);
bool has_avx2();
#endif

}  // namespace rt::product_pass
