// The core's share of the process-wide state: the named variables, the routines
// by name, the stack of active routines, the installed error handler and the
// random source. One rt::Runtime (runtime/process/runtime.h) owns it; the core's
// functions reach the current one through core_state().
#pragma once

#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/core/call_stack.h"
#include "runtime/core/current_state.h"
#include "runtime/core/error.h"
#include "runtime/core/random.h"
#include "runtime/core/routines.h"
#include "runtime/core/value.h"

namespace rt {

struct CoreState {
  struct Variables {
    // Every binding of a name, innermost last; unique_ptr keeps references stable.
    std::unordered_map<std::string, std::vector<std::unique_ptr<Value>>> bindings;
    // Names created in each open scope; scopes[0] is the base scope.
    std::vector<std::vector<std::string>> scopes{1};
  };
  struct Activation {
    ActiveRoutine routine;
    // A runtime function has no lines of its own to report: the lines its calls
    // would note are this runtime's source, not the program's.
    bool runtime_function = false;
  };

  Variables variables;
  std::unordered_map<std::string, Routine> routines;  // by canonical name
  std::vector<Activation> call_stack;                 // innermost last
  ErrorHandler error_handler;
  bool neterr = false;
  RandomSource random_source;  // installed by tests; empty: the generator below
  // Seeded from the clock and the OS entropy pool when first drawn from.
  std::unique_ptr<std::mt19937_64> generator;
};

// The current runtime's share. REQUIRES: an rt::Runtime exists.
inline CoreState& core_state() { return *CurrentState<CoreState>::state; }

}  // namespace rt
