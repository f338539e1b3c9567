// Termination signals that the program takes in instead of dying at once. The
// handler only notes the signal and wakes the terminal driver's wait; the next
// look at the keyboard hands it to Console::on_signal, from ordinary code, where
// the program can end cleanly (pending record written, terminal restored).
#pragma once

#include <initializer_list>

namespace rt {

// Installs the noting handler for each signal.
void defer_signals(std::initializer_list<int> signals);

// The signal noted and not yet handed on, or 0.
int pending_signal();

// Forgets the noted signal (after it was handed on).
void clear_pending_signal();

// An async-signal-safe function that wakes the driver's wait (nullptr: none).
void set_signal_wake(void (*wake)());

}  // namespace rt
