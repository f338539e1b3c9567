// The read loop: one field at a time takes the keys; leaving it stores its
// buffer, runs its VALID, and the read settles on the next field that can be
// entered (WHEN), passing over the others in the direction of travel.

#include "runtime/widgets/readmodal.h"

#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/widgets/widget_state.h"

namespace rt {

namespace {

// How the user leaves a field.
enum class Exit { kStay, kUp, kDown, kTop, kEnter, kEnd, kEscape };

// Applies one key to the field being edited; says whether and how it is left.
Exit apply_key(Get& get, int key) {
  switch (key) {
    case key::kEnter:
      return Exit::kEnter;
    case key::kDown:
    case key::kTab:
      return Exit::kDown;
    case key::kUp:
    case key::kShiftTab:
      return Exit::kUp;
    case key::kCtrlHome:
      return Exit::kTop;
    case key::kPgDn:
    case key::kPgUp:
    case key::kCtrlW:
      return Exit::kEnd;
    case key::kEsc:
      return Exit::kEscape;
    case key::kInsert:
      widget_state().insert_mode = !widget_state().insert_mode;
      break;
    case key::kCtrlU:
      get.undo();
      break;
    case key::kLeft:
      get.left();
      break;
    case key::kRight:
      get.right();
      break;
    case key::kHome:
      get.home();
      break;
    case key::kEnd:
      get.end();
      break;
    case key::kCtrlLeft:
      get.word_left();
      break;
    case key::kCtrlRight:
      get.word_right();
      break;
    case key::kBackspace:
      get.backspace();
      break;
    case key::kDel:
      get.del();
      break;
    case key::kCtrlT:
      get.del_word_right();
      break;
    case key::kCtrlY:
      get.del_end();
      break;
    case key::kCtrlBackspace:
      get.del_word_left();
      break;
    default:
      if (key < 32 || key > 255) break;  // other control keys, function keys, the mouse
      if (get.is_number() && (key == '.' || key == ',')) {
        get.to_decimals();
        break;
      }
      get.type(static_cast<char>(key), widget_state().insert_mode);
      // A field typed full is left as Enter leaves it (no confirmation).
      if (get.typed_out()) return Exit::kEnter;
  }
  get.display();
  return Exit::kStay;
}

// The field to edit after leaving field `from` (-1: the read starts) by `exit`,
// or -1 when the read ends. Fields whose WHEN is false are drawn from their
// variables and passed over; running off either end turns back once to `from`
// (the read does not end there), except that Enter past the last field ends it.
int settle(std::vector<std::shared_ptr<Get>>& list, int from, Exit exit) {
  int count = static_cast<int>(list.size());
  int next = from + 1, step = 1;
  switch (exit) {
    case Exit::kUp:
      next = from - 1;
      step = -1;
      break;
    case Exit::kTop:
      next = 0;
      break;
    case Exit::kDown:
    case Exit::kEnter:
      break;
    default:
      return -1;
  }
  bool turned_at_top = false, turned_at_bottom = false;
  for (;;) {
    if (next < 0) {
      if (turned_at_bottom || from < 0) return -1;
      turned_at_top = true;
      next = from;
      step = 1;
    } else if (next >= count) {
      if (exit == Exit::kEnter || turned_at_top || from < 0) return -1;
      turned_at_bottom = true;
      next = from;
      step = -1;
    }
    Get& get = *list[static_cast<size_t>(next)];
    if (get.when()) return next;
    get.display();
    next += step;
  }
}

}  // namespace

std::vector<std::shared_ptr<Get>>& getlist() { return widget_state().getlist; }

KeyAction SETKEY(int key, KeyAction action) {
  auto& actions = widget_state().key_actions;
  KeyAction previous;
  if (auto it = actions.find(key); it != actions.end()) {
    previous = std::move(it->second);
    actions.erase(it);
  }
  if (action) actions[key] = std::move(action);
  return previous;
}

Get* GETACTIVE() { return widget_state().active; }

bool READINSERT() { return widget_state().insert_mode; }

bool READINSERT(bool insert) {
  bool previous = widget_state().insert_mode;
  widget_state().insert_mode = insert;
  return previous;
}

bool READMODAL(std::vector<std::shared_ptr<Get>>& list) {
  // GETACTIVE is this read's field until it returns, however it ends; then the
  // field of a read around it, if any.
  struct Active {
    Get* outer = widget_state().active;
    ~Active() { widget_state().active = outer; }
  } active;
  bool updated = false;
  int current = settle(list, -1, Exit::kDown);
  while (current >= 0) {
    // Held here: a VALID may empty the list while its field is still being left.
    std::shared_ptr<Get> field = list[static_cast<size_t>(current)];
    Get& get = *field;
    widget_state().active = &get;
    get.set_focus();
    Exit exit = Exit::kStay;
    while (exit == Exit::kStay) {
      // The normal shape in both typing modes: the field itself shows what typing does.
      SETCURSOR(kCursorNormal);
      int key = INKEY(0);
      auto& actions = widget_state().key_actions;
      if (auto bound = actions.find(key); bound != actions.end()) {
        // A copy: the action may bind keys anew.
        KeyAction action = bound->second;
        action(get.name());
        if (!get.take_leave_as_enter()) {
          get.display();
          continue;
        }
        exit = Exit::kEnter;
      } else {
        exit = apply_key(get, key);
      }
      if (exit == Exit::kStay || exit == Exit::kEscape) continue;
      if (get.changed()) {
        get.assign();
        updated = true;
      }
      if (!get.valid()) {
        get.set_focus();  // the VALID keeps the user here, on the stored value
        exit = Exit::kStay;
      }
    }
    get.kill_focus();
    current = current < static_cast<int>(list.size()) ? settle(list, current, exit) : -1;
  }
  SETCURSOR(kCursorNone);
  SETPOS(MAXROW() - 1, 0);
  return updated;
}

}  // namespace rt
