// The default error handler. The routines active at the failure are noted before
// the box opens, so the report names where the error happened and not the box.
// While the box is up the handler may be entered again (the box itself failing):
// that ends the program as Quit for the error that opened the box.
#include "runtime/widgets/error_handler.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

#include "runtime/console/console.h"
#include "runtime/table/workarea.h"
#include "runtime/widgets/alert.h"

namespace rt {

namespace {

constexpr int kOpenError = 1001;
constexpr int kFileInUse = 32;

// No exit handlers or static destructors: they would touch tables and the
// terminal that Quit has already closed, or the object whose failure brought us here.
void flush_and_exit(int code) {
  std::fflush(nullptr);
  _exit(code);
}

std::function<void(int)>& exit_function() {
  static std::function<void(int)> fn = flush_and_exit;
  return fn;
}

// The error whose box is up, with the routines noted for it.
struct Asking {
  const Error& error;
  std::vector<ActiveRoutine> routines;
};
Asking* asking = nullptr;
bool quitting = false;

// Ends the program after reporting `e`; returns only if the exit function does.
void quit(const Error& e, const std::vector<ActiveRoutine>& routines) {
  if (quitting) {  // already reported; only the exit is left
    exit_function()(1);
    return;
  }
  quitting = true;
  struct Reset {
    ~Reset() { quitting = false; }
  } reset;
  const std::string report = quit_report(e, routines);
  close_all_quietly();
  console().terminal.reset();  // the driver gives the terminal back before we write to it
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::fflush(stderr);
  exit_function()(1);
}

}  // namespace

std::string quit_report(const Error& e, const std::vector<ActiveRoutine>& routines) {
  std::string text = "\n" + error_message(e);
  const std::string dos = os_error_text(e);
  if (!dos.empty()) text += " " + dos;
  for (const ActiveRoutine& r : routines)
    text += "\nCalled from " + r.name + "(" + std::to_string(r.line) + ")  ";
  return text;
}

Recovery default_error_handler(const Error& e) {
  if (e.subcode == kOpenError && e.os_code == kFileInUse) {
    set_neterr(true);
    return Recovery::Default;
  }
  if (asking) {
    quit(asking->error, asking->routines);
    return Recovery::Default;
  }

  Asking current{e, active_routines()};
  asking = &current;
  struct Done {
    ~Done() { asking = nullptr; }
  } done;
  Frame self("ERRORSYS");  // ALERT notes its caller's line here, not in the failing routine

  std::string message = error_message(e);
  const std::string dos = os_error_text(e);
  if (!dos.empty()) message += ";" + dos;
  std::vector<std::string> buttons{"Quit"};
  if (e.can_retry) buttons.emplace_back("Retry");
  if (e.can_default) buttons.emplace_back("Default");

  int choice = 0;
  while (choice == 0 && console().terminal) {
    try {
      choice = ALERT(message, buttons);
    } catch (const std::exception&) {
      break;  // the box cannot be answered (input gone): Quit
    }
  }
  if (choice > 1) {
    return buttons[static_cast<size_t>(choice - 1)] == "Retry" ? Recovery::Retry : Recovery::Default;
  }
  quit(e, current.routines);
  return Recovery::Default;
}

void install_default_error_handler() { set_error_handler(default_error_handler); }

void set_exit_function(std::function<void(int)> fn) { exit_function() = fn ? std::move(fn) : flush_and_exit; }

}  // namespace rt
