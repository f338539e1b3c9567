// The browse's drawing: its columns (expression, picture, headings, footings,
// separators), their measures, and how the window of a DbeditModel is written
// into the screen buffer piece by piece, with the current cell highlighted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/table/expression.h"
#include "runtime/widgets/dbedit_model.h"

namespace rt {

struct DbeditColumn {
  Expression expr;
  std::string picture;
  std::vector<std::string> heading, footing;
  std::string heading_sep, column_sep, footing_sep;
  int cell_width = 0;  // of the formatted value
  int width = 0;       // of the column: the cell or the widest heading/footing line
  bool numeric = false;
};

class DbeditView {
 public:
  DbeditView(int top, int left, int bottom, int right)
      : top_(top), left_(left), bottom_(bottom), right_(right) {}

  void add_column(DbeditColumn c) { columns_.push_back(std::move(c)); }
  // Measures the columns on the current record, and with them the rows left for items.
  void measure();
  int item_rows() const { return rows_; }
  // A column window over the measured columns in this rectangle.
  ColumnWindow column_window() const;

  void set_colours(Attr standard, Attr enhanced) {
    standard_ = standard;
    enhanced_ = enhanced;
  }
  // Draws the next piece the model has out of date; false when the grid is complete.
  bool draw_piece(DbeditModel& model) const;
  // Redraws the current cell, enhanced or standard, leaving the cursor on it.
  void highlight(const DbeditModel& model, bool enhanced) const;

 private:
  void put(int y, int x, std::string_view text, Attr attr, bool table_text = false) const;
  std::string cell_text(const DbeditColumn& c) const;
  int cell_x(const PlacedColumn& p) const;
  void draw_frame_rows(const ColumnWindow& view) const;
  void draw_text_rows(const ColumnWindow& view, int y0, int count, bool headings) const;
  void draw_separator_row(const ColumnWindow& view, int y, std::string DbeditColumn::*sep) const;
  void draw_row(const DbeditModel& model, int r) const;

  int top_, left_, bottom_, right_;
  std::vector<DbeditColumn> columns_;
  Attr standard_ = 0, enhanced_ = 0;
  int heading_rows_ = 0, footing_rows_ = 0;
  bool heading_sep_row_ = false, footing_sep_row_ = false;
  int items_top_ = 0, rows_ = 0;
};

}  // namespace rt
