// The browse's columns across the rectangle: the current one, the leftmost the
// view scrolled to, and where each shown column stands, the first one always
// and as many after it as fit, centred in the room left over.
#include <algorithm>
#include <utility>
#include <vector>

#include "runtime/console/keys.h"
#include "runtime/widgets/dbedit_model.h"

namespace rt {

ColumnWindow::ColumnWindow(int left, int right, std::vector<ColumnExtent> extents)
    : left_(left), right_(right), extents_(std::move(extents)) {
  fit();
}

// Places the columns from first_ that fit, the first one always, and splits
// the free positions into the two margins (half, rounded down, on the left).
void ColumnWindow::fit() {
  visible_.clear();
  int avail = right_ - left_ + 1;
  int used = 0;
  for (size_t i = first_; i < extents_.size(); ++i) {
    const ColumnExtent& c = extents_[i];
    int sep = i == first_ ? 0 : c.separator;
    if (i != first_ && used + sep + c.width > avail) break;
    visible_.push_back({i, used, used + sep});
    used += sep + c.width;
  }
  int margin = std::max(avail - used, 0) / 2;
  for (PlacedColumn& p : visible_) {
    p.sep_x += left_ + margin;
    p.x += left_ + margin;
  }
}

// Scrolls sideways until the current column is on screen.
void ColumnWindow::keep_visible() {
  if (current_ < first_) first_ = current_;
  fit();
  while (current_ > visible_.back().column) {
    ++first_;
    fit();
  }
}

int ColumnWindow::slot_of_current() const {
  for (size_t k = 0; k < visible_.size(); ++k)
    if (visible_[k].column == current_) return static_cast<int>(k);
  return 0;
}

// Right, Left, Home, End, Ctrl+Home, Ctrl+End: another column becomes current;
// Ctrl+Left, Ctrl+Right: the view moves by one column.
bool ColumnWindow::move(int k) {
  const size_t last = extents_.size() - 1;
  switch (k) {
    case key::kRight:
      if (current_ < last) ++current_;
      keep_visible();
      return true;
    case key::kLeft:
      if (current_ > 0) --current_;
      keep_visible();
      return true;
    case key::kHome:
      current_ = visible_.front().column;
      return true;
    case key::kEnd:
      current_ = visible_.back().column;
      return true;
    case key::kCtrlHome:
      current_ = 0;
      keep_visible();
      return true;
    case key::kCtrlEnd:
      current_ = last;
      keep_visible();
      return true;
    case key::kCtrlLeft:
      scroll(-1);
      return true;
    case key::kCtrlRight:
      scroll(+1);
      return true;
    default:
      return false;
  }
}

// Moves the view one column left (-1) or right (+1) when there is one to show;
// the highlight keeps its place on screen.
void ColumnWindow::scroll(int direction) {
  const size_t slot = static_cast<size_t>(slot_of_current());
  if (direction < 0) {
    if (first_ == 0) return;
    --first_;
    fit();
  } else {
    const size_t shown = visible_.back().column;
    if (shown == extents_.size() - 1) return;
    while (visible_.back().column == shown) {
      ++first_;
      fit();
    }
  }
  current_ = visible_[std::min(slot, visible_.size() - 1)].column;
}

}  // namespace rt
