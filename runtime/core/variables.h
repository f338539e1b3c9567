// Named variables with dynamic scope. A variable is created by the first
// assignment to a name that no active routine has; it belongs to the innermost
// Frame at that moment, is visible by name (regardless of case) to everything
// that frame calls, and disappears when the frame ends. Outside every frame,
// variables belong to a base scope that lasts for the whole process.
#pragma once

#include <string_view>

#include "runtime/core/value.h"

namespace rt {

// The visible variable of that name, or nullptr.
Value* find_variable(std::string_view name);

// The visible variable of that name. Raises BASE/1003 when there is none.
Value& variable(std::string_view name);

// Assigns to the visible variable of that name, creating it in the innermost
// frame when there is none. Returns the variable.
Value& assign(std::string_view name, Value v);

// Creates a variable of that name in the innermost frame even if an outer one
// exists, hiding it until the frame ends.
Value& declare_private(std::string_view name, Value v = {});

namespace detail {
void open_variable_scope();
void close_variable_scope();
}  // namespace detail

}  // namespace rt
