// What the screen shows as stored has to survive a power cut, not only a
// killed process: the tables' writes are forced to the device before the
// screen buffer goes to the terminal, once per output that follows a change.
#pragma once

namespace rt {

// Makes every terminal output sync the tables written since the last one, and
// the tables' writes durable and ordered (set_durable_writes).
void sync_tables_before_output();

}  // namespace rt
