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
  struct RowKey {
    int key;
    RowMove move;
  };
  static constexpr RowKey kRowKeys[] = {
      {key::kDown, &RowWindow::down},      {key::kUp, &RowWindow::up},
      {key::kPgDn, &RowWindow::page_down}, {key::kPgUp, &RowWindow::page_up},
      {key::kCtrlPgUp, &RowWindow::first}, {key::kCtrlPgDn, &RowWindow::last},
  };
  for (const RowKey& r : kRowKeys)
    if (r.key == k) return r.move;
  return nullptr;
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
