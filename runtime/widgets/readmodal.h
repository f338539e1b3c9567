// The read: the user edits a list of input fields, moving between them, until
// a key ends it. Keys come from the keyboard queue; the field being edited is
// drawn in the enhanced colour, the others in the unselected colour.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/widgets/get.h"

namespace rt {

// GETLIST: the runtime's list of input fields, alive for the whole run.
std::vector<std::shared_ptr<Get>>& getlist();

// Runs the read over `list`. Returns whether any variable was changed.
// LASTKEY then holds the key that ended it; the cursor is hidden and stands at
// row MAXROW() - 1, column 0.
bool READMODAL(std::vector<std::shared_ptr<Get>>& list);

// What a key set with SETKEY does in a read: runs with the name of the
// variable of the field being edited, instead of the key editing the field.
using KeyAction = std::function<void(const std::string& variable)>;

// Binds `key` to `action` for every read (an empty action frees the key);
// returns the previous binding. The action may change the field's variable
// and take it into the field (GETACTIVE()->set_focus()), and leave the field
// (GETACTIVE()->leave_as_enter()).
KeyAction SETKEY(int key, KeyAction action);

// The field the read is editing, or null while no read runs.
Get* GETACTIVE();

// Whether typing inserts (true) or overwrites (false, at start); Insert in a
// read switches it for the rest of the run.
bool READINSERT();
// Sets the typing mode; returns the previous one.
bool READINSERT(bool insert);

}  // namespace rt
