// SET: the runtime's numbered settings that the application changes. A setting
// takes a logical or the texts "on" / "off" (in any case).
#pragma once

#include "runtime/core/value.h"

namespace rt {

enum SetNumber : int {
  kSetDeleted = 11,     // hide records marked for removal
  kSetScoreboard = 32,  // the field-entry system's notices on row 0
};

// Changes setting `which` to `value` and returns its previous value (a logical).
Value SET(int which, const Value& value);

// Whether the scoreboard is on (it starts on).
bool scoreboard();

}  // namespace rt
