// Termination signals taken in (signals.h): the handler notes the signal and
// wakes the driver's wait; the next key wait ends the program cleanly.
#include "runtime/console/signals.h"

#include <csignal>

namespace rt {

namespace {

volatile std::sig_atomic_t noted = 0;
void (*volatile wake_function)() = nullptr;

extern "C" void note_signal(int sig) {
  // Noted before the wake, so that a woken waiter already finds it.
  noted = sig;
  if (auto wake = wake_function) wake();
}

}  // namespace

void defer_signals(std::initializer_list<int> signals) {
  for (int sig : signals) {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

int pending_signal() { return noted; }
void clear_pending_signal() { noted = 0; }
void set_signal_wake(void (*wake)()) { wake_function = wake; }

}  // namespace rt
