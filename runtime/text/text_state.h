// The text layer's share of the process-wide state: the century setting and the
// clock DATE reads. One rt::Runtime (runtime/process/runtime.h) owns it.
#pragma once

#include "runtime/text/date.h"

namespace rt {

struct TextState {
  bool century = false;  // SET CENTURY: dates show four-digit years
  Clock clock;           // installed by tests; empty: the system's local date
};

namespace detail {
extern TextState* current_text_state;
}

// The current runtime's text state. REQUIRES: an rt::Runtime exists.
inline TextState& text_state() { return *detail::current_text_state; }

// Puts `state` in charge and returns the one it replaces (rt::Runtime only).
TextState* exchange_text_state(TextState* state);

}  // namespace rt
