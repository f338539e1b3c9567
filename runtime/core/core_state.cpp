/*
 * Swaps the pointer defined here for another and returns the old one.
 */
#include "runtime/core/core_state.h"

#include <utility>

namespace rt {

namespace detail {
CoreState* current_core_state = nullptr;
}

CoreState* exchange_core_state(CoreState* state) { return std::exchange(detail::current_core_state, state); }

}  // namespace rt
