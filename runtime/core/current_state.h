// Where each layer finds its share of the current runtime's state: one pointer
// per share, set only by rt::Runtime (runtime/process/runtime.h) while it lives.
#pragma once

#include <utility>

namespace rt {

template <class State>
struct CurrentState {
  static inline State* state = nullptr;
  // Puts `next` in charge and returns the one it replaces (rt::Runtime only).
  static State* exchange(State* next) { return std::exchange(state, next); }
};

}  // namespace rt
