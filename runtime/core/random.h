// HB_RANDOM: uniformly distributed pseudo-random reals. The generator starts
// from a different state on every run; tests install a source of their own.
#pragma once

#include <functional>

namespace rt {

// A real r with low <= r < high.
double HB_RANDOM(double low, double high);

// Installs a source of uniform reals in [0, 1) (nullptr: back to the generator).
using RandomSource = std::function<double()>;
RandomSource set_random_source(RandomSource source);

}  // namespace rt
