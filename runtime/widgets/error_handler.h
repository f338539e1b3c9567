// The default error handler: every runtime error the application does not handle
// is shown in a message box offering Quit, Retry and Default as the error allows.
// Quit reports the error and the active routines on standard error and ends the
// program with exit code 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/call_stack.h"
#include "runtime/core/error.h"

namespace rt {

// Makes the default handler the installed error handler.
void install_default_error_handler();

// The handler itself, for callers that chain to it.
Recovery default_error_handler(const Error& e);

// The text Quit writes to standard error: "\n" + message (+ " " + DOS text), then
// "\nCalled from NAME(LINE)  " for each of `routines`, innermost first.
std::string quit_report(const Error& e, const std::vector<ActiveRoutine>& routines);

// Replaces how Quit ends the process (tests; empty restores the default, which flushes the standard
// streams and calls _exit). Should not return; if it does, the handler answers Default.
void set_exit_function(std::function<void(int)> exit_function);

}  // namespace rt
