// The read loop: one field at a time takes the keys; leaving it stores its
// buffer, runs its VALID, and the read settles on the next field that can be
// entered (WHEN), passing over the others in the direction of travel.

#include "runtime/widgets/readmodal.h"

#include <algorithm>
#include <iterator>

#include "runtime/console/console.h"
#include "runtime/console/keys.h"
#include "runtime/widgets/widget_state.h"

namespace rt {

namespace {

// How the user leaves a field.
enum class Exit { kStay, kUp, kDown, kTop, kEnter, kEnd, kEscape };

// How `key` leaves the field, or kStay for a key that does not.
Exit exit_of(int key) {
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
    default:
      return Exit::kStay;
  }
}

// The keys that move the cursor or delete in the buffer, and what each does.
struct EditKey {
  int key;
  void (Get::*edit)();
};
constexpr EditKey kEditKeys[] = {{key::kCtrlU, &Get::undo},
                                 {key::kLeft, &Get::left},
                                 {key::kRight, &Get::right},
                                 {key::kHome, &Get::home},
                                 {key::kEnd, &Get::end},
                                 {key::kCtrlLeft, &Get::word_left},
                                 {key::kCtrlRight, &Get::word_right},
                                 {key::kBackspace, &Get::backspace},
                                 {key::kDel, &Get::del},
                                 {key::kCtrlT, &Get::del_word_right},
                                 {key::kCtrlY, &Get::del_end},
                                 {key::kCtrlBackspace, &Get::del_word_left}};

// Types a character into the field: a point or comma in a number goes to its
// decimals. Returns kEnter when the field is typed full, which leaves it as
// Enter does (no confirmation).
Exit type_key(Get& get, char c) {
  if (get.is_number() && (c == '.' || c == ',')) {
    get.to_decimals();
    return Exit::kStay;
  }
  get.type(c, widget_state().insert_mode);
  return get.typed_out() ? Exit::kEnter : Exit::kStay;
}

// Applies one key to the field being edited; says whether and how it is left.
Exit apply_key(Get& get, int key) {
  if (Exit exit = exit_of(key); exit != Exit::kStay) return exit;
  const auto editing = std::find_if(std::begin(kEditKeys), std::end(kEditKeys),
                                    [key](const EditKey& e) { return e.key == key; });
  if (editing != std::end(kEditKeys)) {
    (get.*editing->edit)();
  } else if (key == key::kInsert) {
    widget_state().insert_mode = !widget_state().insert_mode;
  } else if (key >= 32 && key <= 255) {  // not other control keys, function keys, the mouse
    if (type_key(get, static_cast<char>(key)) == Exit::kEnter) return Exit::kEnter;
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
