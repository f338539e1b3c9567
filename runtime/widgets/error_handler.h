// The default error handler: every runtime error the application does not handle
// is shown in a message box offering Quit, Retry and Default as the error allows.
// Quit reports the error and the active routines on standard error and ends the
// program with exit code 1, through the way out it was installed with.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/call_stack.h"
#include "runtime/core/error.h"

namespace rt {

// How Quit ends the program: with the exit code and the report for standard
// error, written once the terminal is given back. Should not return; when it
// does (tests), the handler answers Default.
using EndProgram = std::function<void(int code, std::string_view report)>;

// Makes the default handler the installed error handler, ending the program
// through `end` (the process's one way out, runtime/process/exit.h).
void install_default_error_handler(EndProgram end);

// The handler itself, for callers that chain to it.
Recovery default_error_handler(const Error& e);

// The text Quit writes to standard error: "\n" + message (+ " " + DOS text), then
// "\nCalled from NAME(LINE)  " for each of `routines`, innermost first.
std::string quit_report(const Error& e, const std::vector<ActiveRoutine>& routines);

}  // namespace rt
