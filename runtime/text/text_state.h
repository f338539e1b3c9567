// The text layer's share of the process-wide state: the century setting and the
// clock DATE reads. One rt::Runtime (runtime/process/runtime.h) owns it.
#pragma once

#include "runtime/core/current_state.h"
#include "runtime/text/date.h"

namespace rt {

struct TextState {
  bool century = false;  // SET CENTURY: dates show four-digit years
  Clock clock;           // installed by tests; empty: the system's local date
};

// The current runtime's share. REQUIRES: an rt::Runtime exists.
inline TextState& text_state() { return *CurrentState<TextState>::state; }

}  // namespace rt
