// Named variables with dynamic scope (variables.h): a stack of scopes, one a
// Frame, searched innermost first; a scope's variables end with its Frame.
#include "runtime/core/variables.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/core/core_state.h"
#include "runtime/core/error.h"
#include "runtime/core/names.h"

namespace rt {

namespace {

CoreState::Variables& registry() { return core_state().variables; }

// Pushes the value onto the name's stack and notes the name in the innermost scope, so that
// drop_scope can later undo exactly this push. Each Value has its own heap block, so references
// already handed out survive growth of the stack.
Value& create(std::string name, Value v) {
  auto& r = registry();
  auto& slot = r.bindings[name];
  slot.push_back(std::make_unique<Value>(std::move(v)));
  r.scopes.back().push_back(std::move(name));
  return *slot.back();
}

// Pops one value per recorded name. A name declared twice in one frame is recorded twice, so both
// values go and an outer frame's value is on top again.
void drop_scope(std::vector<std::string>& names) {
  auto& r = registry();
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    auto found = r.bindings.find(*it);
    if (found == r.bindings.end()) continue;
    found->second.pop_back();
    if (found->second.empty()) r.bindings.erase(found);
  }
  names.clear();
}

}  // namespace

Value* find_variable(std::string_view name) {
  auto& r = registry();
  auto found = r.bindings.find(canonical_name(name));
  if (found == r.bindings.end() || found->second.empty()) return nullptr;
  return found->second.back().get();
}

Value& variable(std::string_view name) {
  for (;;) {
    if (Value* v = find_variable(name)) return *v;
    // Any other answer looks the name up again: a variable created by then is found, otherwise the
    // error is raised once more.
    if (raise(Error::undefined_variable(canonical_name(name))) == Recovery::Default)
      return assign(name, Value());
  }
}

Value& assign(std::string_view name, Value v) {
  if (Value* existing = find_variable(name)) {
    *existing = std::move(v);
    return *existing;
  }
  return create(canonical_name(name), std::move(v));
}

Value& declare_private(std::string_view name, Value v) { return create(canonical_name(name), std::move(v)); }

namespace detail {
void open_variable_scope() { registry().scopes.emplace_back(); }
void close_variable_scope() {
  auto& r = registry();
  // The base scope stays, because create needs scopes.back() to exist.
  if (r.scopes.size() <= 1) return;
  drop_scope(r.scopes.back());
  r.scopes.pop_back();
}
}  // namespace detail

}  // namespace rt
