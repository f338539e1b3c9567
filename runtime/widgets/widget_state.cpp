/*
 * Holds the current widget state pointer and swaps it, handing back the previous one.
 */
#include "runtime/widgets/widget_state.h"

#include <utility>

namespace rt {

namespace detail {
WidgetState* current_widget_state = nullptr;
}

WidgetState* exchange_widget_state(WidgetState* state) { return std::exchange(detail::current_widget_state, state); }

}  // namespace rt
