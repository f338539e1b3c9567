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
      previous_core_(exchange_core_state(&core)),
      previous_text_(exchange_text_state(&text)),
      previous_table_(exchange_table_state(&table)),
      previous_console_(exchange_console(&console)),
      previous_widgets_(exchange_widget_state(&widgets)) {
  current = this;
}

Runtime::~Runtime() {
  shut_down();
  // What the variables hold may still need this runtime's tables or console.
  widgets.getlist.clear();
  core.variables = {};
  current = previous_;
  exchange_widget_state(previous_widgets_);
  exchange_console(previous_console_);
  exchange_table_state(previous_table_);
  exchange_text_state(previous_text_);
  exchange_core_state(previous_core_);
}

bool Runtime::open_terminal(std::string_view program) {
  std::string why;
  std::unique_ptr<Terminal> terminal = open_ncurses_terminal(why);
  if (!terminal) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(), why.c_str());
    return false;
  }
  install_terminal(std::move(terminal));
  return true;
}

Runtime& runtime() { return *current; }

}  // namespace rt
