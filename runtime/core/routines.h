// Routines looked up by name at run time, as the browse finds its user function
// and a field finds its VALID routine: names compare without regard to case and
// ignore surrounding blanks ("f_qor" finds F_QOR).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "runtime/core/value.h"

namespace rt {

using Routine = std::function<Value(const std::vector<Value>& args)>;

// Makes `routine` callable under `name`, replacing any routine of that name.
void define_routine(std::string_view name, Routine routine);

// The routine of that name, or nullptr.
const Routine* find_routine(std::string_view name);

// Calls the routine of that name. Raises BASE/1001 "Undefined function" when
// there is none (Default then gives NIL).
Value call_routine(std::string_view name, const std::vector<Value>& args = {});

}  // namespace rt
