// The stack of active routines (call_stack.h): frames pushed and popped with
// their current lines, for the error box and the Quit report.
#include "runtime/core/call_stack.h"

#include "runtime/core/core_state.h"
#include "runtime/core/names.h"
#include "runtime/core/variables.h"

namespace rt {

namespace {
std::vector<CoreState::Activation>& stack() { return core_state().call_stack; }
}  // namespace

Frame::Frame(std::string_view name, int line) {
  stack().push_back({{canonical_name(name), line}, false});
  detail::open_variable_scope();
}

Frame::Frame(std::string_view name, RuntimeFunction) {
  stack().push_back({{canonical_name(name), 0}, true});
  detail::open_variable_scope();
}

// Frames must end innermost first, since pop_back takes whichever is last.
Frame::~Frame() {
  detail::close_variable_scope();
  stack().pop_back();
}

int RuntimeCall::note_caller(std::source_location where) {
  set_current_line(static_cast<int>(where.line()));
  return 0;
}

// unused_ is declared before frame_, so note_caller runs while the caller is still innermost;
// after the push, set_current_line would meet the runtime frame and drop the line.
RuntimeCall::RuntimeCall(std::string_view name, std::source_location where)
    : unused_(note_caller(where)), frame_(name, Frame::RuntimeFunction{}) {
  (void)unused_;
}

void set_current_line(int line) {
  if (!stack().empty() && !stack().back().runtime_function) stack().back().routine.line = line;
}

std::vector<ActiveRoutine> active_routines() {
  std::vector<ActiveRoutine> routines;
  routines.reserve(stack().size());
  for (auto it = stack().rbegin(); it != stack().rend(); ++it) routines.push_back(it->routine);
  return routines;
}

size_t call_depth() { return stack().size(); }

}  // namespace rt
