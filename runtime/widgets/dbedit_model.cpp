// The browse's navigation keys on its window: the row keys move the current
// record, the column keys the current column or the view; whatever the view
// scrolled sideways to is drawn again whole, frame and all.
#include "runtime/widgets/dbedit_model.h"

#include "runtime/console/keys.h"

namespace rt {

namespace {

// What each row key does to the rows; none for another key.
using RowMove = void (RowWindow::*)();
RowMove row_move(int k) {
  switch (k) {
    case key::kDown:
      return &RowWindow::down;
    case key::kUp:
      return &RowWindow::up;
    case key::kPgDn:
      return &RowWindow::page_down;
    case key::kPgUp:
      return &RowWindow::page_up;
    case key::kCtrlPgUp:
      return &RowWindow::first;
    case key::kCtrlPgDn:
      return &RowWindow::last;
    default:
      return nullptr;
  }
}

}  // namespace

bool DbeditModel::navigate(int k) {
  if (RowMove move = row_move(k)) {
    rows.forget_hits();
    (rows.*move)();
    return true;
  }
  const size_t before = columns.first();
  if (!columns.move(k)) return false;
  rows.forget_hits();
  if (columns.first() != before) {
    frame_stale = true;
    rows.mark_all();
  }
  return true;
}

void DbeditModel::refresh() {
  rows.refresh();
  frame_stale = true;
}

}  // namespace rt
