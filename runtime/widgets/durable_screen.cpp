/*
 * Switches durable writes on and hangs sync_tables on the console's before_output hook.
 */
#include "runtime/widgets/durable_screen.h"

#include "runtime/console/console.h"
#include "runtime/table/workarea.h"

namespace rt {

void sync_tables_before_output() {
  set_durable_writes(true);
  console().before_output = sync_tables;
}

}  // namespace rt
