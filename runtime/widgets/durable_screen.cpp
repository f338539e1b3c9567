// The durable screen (durable_screen.h): the tables' writes forced to the
// device before the terminal shows what they store.
#include "runtime/widgets/durable_screen.h"

#include "runtime/console/console.h"
#include "runtime/table/workarea.h"

namespace rt {

void sync_tables_before_output() {
  set_durable_writes(true);
  console().before_output = sync_tables;
}

}  // namespace rt
