// The table layer's share of the process-wide state: the work areas, the current
// one, SET DELETED and the installed file openers. One rt::Runtime
// (runtime/process/runtime.h) owns it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/core/current_state.h"
#include "runtime/table/file.h"
#include "runtime/table/table.h"

namespace rt {

struct TableState {
  struct Area {
    std::unique_ptr<Table> table;
    std::string alias;
  };
  std::vector<Area> areas = std::vector<Area>(1);
  size_t current = 0;  // index into areas: work area current + 1
  // The current area's table, kept beside the areas so that the calls a scan
  // makes per record cost few loads.
  Table* current_table = nullptr;
  bool hide_deleted = false;
  bool durable = false;            // writes are to survive a power cut (set_durable_writes)
  FileOpener opener;               // installed by tests; empty: the POSIX files
  StagedFileOpener staged_opener;  // the same for staged files
};

// The current runtime's share. REQUIRES: an rt::Runtime exists.
inline TableState& table_state() { return *CurrentState<TableState>::state; }

}  // namespace rt
