#include "runtime/core/random.h"

#include <chrono>
#include <random>

namespace rt {

namespace {

RandomSource& installed() {
  static RandomSource source;
  return source;
}

double generated_unit() {
  // The clock and the OS entropy pool together make every run start elsewhere.
  static std::mt19937_64 engine([] {
    std::random_device device;
    auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long entropy = (static_cast<unsigned long long>(device()) << 32) ^ device();
    return std::mt19937_64(entropy ^ now);
  }());
  return std::generate_canonical<double, 53>(engine);
}

}  // namespace

double HB_RANDOM(double low, double high) {
  double unit = installed() ? installed()() : generated_unit();
  if (unit < 0 || unit >= 1) unit = 0;
  double r = low + unit * (high - low);
  return r < high ? r : low;  // rounding can reach `high`; the range is half-open
}

RandomSource set_random_source(RandomSource source) {
  RandomSource previous = std::move(installed());
  installed() = std::move(source);
  return previous;
}

}  // namespace rt
