// The one way out of the program. A normal end, "Quit" in an error box, a
// termination signal and a terminal that went away all shut down the same way:
// each table closed as a normal close leaves it (pending record written, header
// brought up to date), then the terminal given back. Only the exit code and what
// is written to standard error afterwards differ.
#pragma once

#include <functional>
#include <string_view>

namespace rt {

// Closes every table without raising and gives the terminal back. Safe to call
// again: what is already closed is left alone.
void shut_down() noexcept;

// shut_down, then writes `report` to standard error, flushes the standard
// streams and exits with `code` without running static destructors (they would
// touch tables and a terminal that are already closed). Returns only when a
// test's exit function does.
void end_program(int code, std::string_view report = {});

// Replaces how end_program leaves the process (tests; empty restores the
// default, which flushes the standard streams and calls _exit).
void set_exit_function(std::function<void(int)> exit_function);

// Takes SIGHUP, SIGTERM and SIGINT in (deferred to the next look at the
// keyboard) and treats a lost terminal input as SIGHUP: each ends the program
// through end_program with 128 + the signal number.
void end_cleanly_on_signals();

}  // namespace rt
