// The default error handler. The routines active at the failure are noted before
// the box opens, so the report names where the error happened and not the box.
// While the box is up the handler may be entered again (the box itself failing):
// that ends the program as Quit for the error that opened the box.
#include "runtime/widgets/error_handler.h"

#include <exception>

#include "runtime/console/console.h"
#include "runtime/widgets/alert.h"
#include "runtime/widgets/widget_state.h"

namespace rt {

// The error whose box is up, with the routines noted for it.
struct ErrorBox {
  const Error& error;
  std::vector<ActiveRoutine> routines;
};

namespace {

EndProgram& way_out() { return widget_state().way_out; }

// Ends the program after reporting `e`; returns only when the way out does.
void quit(const Error& e, const std::vector<ActiveRoutine>& routines) {
  if (way_out()) way_out()(1, quit_report(e, routines));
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
  if (e.is_in_use()) {
    set_neterr(true);
    return Recovery::Default;
  }
  ErrorBox*& box = widget_state().error_box;
  if (box) {
    quit(box->error, box->routines);
    return Recovery::Default;
  }

  ErrorBox current{e, active_routines()};
  box = &current;
  struct Done {
    ErrorBox*& box;
    ~Done() { box = nullptr; }
  } done{box};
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

void install_default_error_handler(EndProgram end) {
  way_out() = std::move(end);
  set_error_handler(default_error_handler);
}

}  // namespace rt
