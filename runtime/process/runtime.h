// The runtime object: the one owner of the process-wide state, one share per
// layer (variables, routines, the call stack and the error handler; the century
// and the clock; the work areas; the console; the input fields; the settings and
// the way out). The runtime's functions act on the current Runtime: `main` makes
// one for the run, a test makes one for its own scope and drops it whole.
//
// Runtimes nest: a new one is current until it is destroyed, then the one before
// it is current again. Only the thread that made it may use it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/console/console.h"
#include "runtime/core/core_state.h"
#include "runtime/table/table_state.h"
#include "runtime/text/text_state.h"
#include "runtime/widgets/widget_state.h"

namespace rt {

struct ProcessState {
  bool scoreboard = true;                  // SET SCOREBOARD
  std::function<void(int)> exit_function;  // how end_program leaves; empty: _exit
  bool ending = false;                     // end_program is under way
};

class Runtime {
 public:
  Runtime();
  // Closes the tables as a normal close leaves them, gives the terminal back,
  // drops every variable, then makes the runtime before it current again.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Puts the terminal on standard input and output in charge, or returns false
  // with `why` set to the cause ("standard input is not a terminal"), for the
  // program to report under its own name.
  [[nodiscard]] bool open_terminal(std::string& why);

  CoreState core;
  TextState text;
  TableState table;
  Console console;
  WidgetState widgets;
  ProcessState process;

 private:
  Runtime* previous_;
  CoreState* previous_core_;
  TextState* previous_text_;
  TableState* previous_table_;
  Console* previous_console_;
  WidgetState* previous_widgets_;
};

// The current runtime. REQUIRES: one exists.
Runtime& runtime();

}  // namespace rt
