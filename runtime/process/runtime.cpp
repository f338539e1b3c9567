// The runtime object (runtime.h): it makes each layer's share current on
// construction and the previous runtime's again on destruction.
#include "runtime/process/runtime.h"

#include <cstdio>
#include <memory>

#include "runtime/console/ncurses_terminal.h"
#include "runtime/process/exit.h"

namespace rt {

namespace {
Runtime* current = nullptr;
}

Runtime::Runtime()
    : previous_(current),
      previous_core_(CurrentState<CoreState>::exchange(&core)),
      previous_text_(CurrentState<TextState>::exchange(&text)),
      previous_table_(CurrentState<TableState>::exchange(&table)),
      previous_console_(CurrentState<Console>::exchange(&console)),
      previous_widgets_(CurrentState<WidgetState>::exchange(&widgets)) {
  current = this;
}

Runtime::~Runtime() {
  // Shutdown reaches tables and terminal through the current runtime, so it has to come before the
  // pointers are restored.
  shut_down();
  // What the variables hold may still need this runtime's tables or console.
  widgets.getlist.clear();
  core.variables = {};
  current = previous_;
  CurrentState<WidgetState>::exchange(previous_widgets_);
  CurrentState<Console>::exchange(previous_console_);
  CurrentState<TableState>::exchange(previous_table_);
  CurrentState<TextState>::exchange(previous_text_);
  CurrentState<CoreState>::exchange(previous_core_);
}

bool Runtime::open_terminal(std::string& why) {
  std::unique_ptr<Terminal> terminal = open_ncurses_terminal(why);
  if (!terminal) return false;
  install_terminal(std::move(terminal));
  return true;
}

Runtime& runtime() { return *current; }

}  // namespace rt
