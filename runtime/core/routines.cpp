// Routines by name (routines.h): defined and found under their canonical name,
// and called, raising "Undefined function" when none has the name.
#include "runtime/core/routines.h"

#include <string>
#include <unordered_map>

#include "runtime/core/core_state.h"
#include "runtime/core/error.h"
#include "runtime/core/names.h"

namespace rt {

namespace {
std::unordered_map<std::string, Routine>& table() { return core_state().routines; }
}  // namespace

void define_routine(std::string_view name, Routine routine) {
  table()[canonical_name(name)] = std::move(routine);
}

const Routine* find_routine(std::string_view name) {
  auto found = table().find(canonical_name(name));
  return found == table().end() ? nullptr : &found->second;
}

Value call_routine(std::string_view name, const std::vector<Value>& args) {
  // The name is looked up anew on each pass, so a handler that defines the routine and answers
  // Retry gets it called; Default returns NIL.
  for (;;) {
    if (const Routine* r = find_routine(name)) return (*r)(args);
    if (raise(Error::undefined_function(canonical_name(name))) == Recovery::Default) return {};
  }
}

}  // namespace rt
