/*
 * Keeps the current TextState pointer; exchanging it returns the previous one.
 */
#include "runtime/text/text_state.h"

#include <utility>

namespace rt {

namespace detail {
TextState* current_text_state = nullptr;
}

TextState* exchange_text_state(TextState* state) { return std::exchange(detail::current_text_state, state); }

}  // namespace rt
