#include "runtime/core/call_stack.h"

#include "runtime/core/names.h"
#include "runtime/core/variables.h"

namespace rt {

namespace {
std::vector<ActiveRoutine>& stack() {
  static std::vector<ActiveRoutine> frames;
  return frames;
}
}  // namespace

Frame::Frame(std::string_view name, int line) {
  stack().push_back({canonical_name(name), line});
  detail::open_variable_scope();
}

Frame::~Frame() {
  detail::close_variable_scope();
  stack().pop_back();
}

int RuntimeCall::note_caller(std::source_location where) {
  set_current_line(static_cast<int>(where.line()));
  return 0;
}

RuntimeCall::RuntimeCall(std::string_view name, std::source_location where)
    : unused_(note_caller(where)), frame_(name, 0) {
  (void)unused_;
}

void set_current_line(int line) {
  if (!stack().empty()) stack().back().line = line;
}

std::vector<ActiveRoutine> active_routines() {
  return {stack().rbegin(), stack().rend()};
}

size_t call_depth() { return stack().size(); }

}  // namespace rt
