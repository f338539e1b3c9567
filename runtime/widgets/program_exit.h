// The ways out of the program other than MAIN returning: a termination signal
// and a terminal that went away. Both end as a normal close would leave the
// table (pending record written, header brought up to date), with the
// terminal restored, and the conventional exit code 128 + signal.
#pragma once

namespace rt {

// Writes what is pending, closes the tables, restores the terminal and exits
// with `code`, without running static destructors.
[[noreturn]] void end_program(int code);

// Takes SIGHUP, SIGTERM and SIGINT in (deferred to the next look at the
// keyboard) and treats a lost terminal input as SIGHUP: each ends the program
// through end_program with 128 + the signal number.
void end_cleanly_on_signals();

}  // namespace rt
