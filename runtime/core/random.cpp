// HB_RANDOM (random.h): reals from a generator seeded differently on every run,
// or from the source a test installs.
#include "runtime/core/random.h"

#include <chrono>
#include <random>

#include "runtime/core/core_state.h"

namespace rt {

namespace {

RandomSource& installed() { return core_state().random_source; }

double generated_unit() {
  std::unique_ptr<std::mt19937_64>& engine = core_state().generator;
  if (!engine) {
    // The clock and the OS entropy pool together make every run start elsewhere.
    std::random_device device;
    auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long entropy = (static_cast<unsigned long long>(device()) << 32) ^ device();
    engine = std::make_unique<std::mt19937_64>(entropy ^ now);
  }
  return std::generate_canonical<double, 53>(*engine);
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
