// The widgets' share of the process-wide state: the list of input fields, the
// typing mode, the default error handler's way out and open box, and the
// browse's user functions. One
// rt::Runtime (runtime/process/runtime.h) owns it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/current_state.h"
#include "runtime/widgets/dbedit.h"
#include "runtime/widgets/error_handler.h"
#include "runtime/widgets/get.h"

namespace rt {

struct ErrorBox;  // the error whose box is up (error_handler.cpp)

struct WidgetState {
  std::vector<std::shared_ptr<Get>> getlist;                            // GETLIST
  std::map<int, std::function<void(const std::string&)>> key_actions;   // SETKEY
  Get* active = nullptr;                                                // GETACTIVE
  bool insert_mode = false;                                             // READINSERT
  EndProgram way_out;                                                   // how Quit ends the program
  ErrorBox* error_box = nullptr;                                        // while the handler's box is up
  std::map<std::string, DbeditFunction, std::less<>> dbedit_functions;  // by canonical name
};

// The current runtime's share. REQUIRES: an rt::Runtime exists.
inline WidgetState& widget_state() { return *CurrentState<WidgetState>::state; }

}  // namespace rt
