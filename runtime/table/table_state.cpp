/*
 * Keeps the current table state's pointer, null at start.
 */
#include "runtime/table/table_state.h"

#include <utility>

namespace rt {

namespace detail {
TableState* current_table_state = nullptr;
}

// Returns the previous pointer; neither state is freed.
TableState* exchange_table_state(TableState* state) { return std::exchange(detail::current_table_state, state); }

}  // namespace rt
