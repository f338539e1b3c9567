// The stack of active routines, innermost last, each with its current line.
// A Frame is one activation: it also owns the named variables first assigned
// while it is the innermost frame (see variables.h), which die with it.
// Runtime functions appear with line 0, whatever they call in turn; application
// routines carry the line of their last runtime call, which RuntimeCall records
// from std::source_location.
#pragma once

#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

struct ActiveRoutine {
  std::string name;
  int line = 0;
};

// RAII activation of a routine named `name`.
class Frame {
 public:
  explicit Frame(std::string_view name, int line = 0);
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  friend class RuntimeCall;
  struct RuntimeFunction {};
  // A runtime function's activation: its line stays 0.
  Frame(std::string_view name, RuntimeFunction);
};

// A runtime function's activation: records the caller's line in the caller's
// frame, then pushes a frame of its own with line 0.
class RuntimeCall {
 public:
  RuntimeCall(std::string_view name, std::source_location where);

 private:
  static int note_caller(std::source_location where);
  int unused_;
  Frame frame_;
};

// Sets the current line of the innermost frame, unless it is a runtime function's.
void set_current_line(int line);

// The active routines, innermost first.
std::vector<ActiveRoutine> active_routines();

// Number of active frames (for tests and the error handler).
size_t call_depth();

}  // namespace rt
