// The table browse: a grid of the current table's visible records, one row per
// record and one column per expression, with a highlighted cell that the user
// moves. Every key the browse does not handle itself, and every quiet moment,
// goes to a user function called by name, whose result steers the browse.
#pragma once

#include <functional>
#include <source_location>
#include <string_view>

#include "runtime/core/value.h"

namespace rt {

// Why the browse calls its user function (the first argument of the call).
enum DbeditMode : int {
  kDbeditIdle = 0,       // quiet moment
  kDbeditHitTop = 1,     // quiet moment after moving up past the first item
  kDbeditHitBottom = 2,  // quiet moment after moving down past the last item
  kDbeditEmpty = 3,      // quiet moment, and the table has no visible item
  kDbeditKey = 4,        // a key the browse does not handle; LASTKEY() holds it
};

// What the user function tells the browse.
enum DbeditResult : int {
  kDbeditStop = 0,     // end the browse
  kDbeditGoOn = 1,     // go on; redraw the current row (all rows if the record changed)
  kDbeditRefresh = 2,  // redraw every row around the current record, then call again
};

// A user function written for the browse: told why it is called and the
// column number of the highlighted cell, it answers what the browse does next.
using DbeditFunction = std::function<DbeditResult(DbeditMode mode, int column)>;

// Makes `function` the browse's user function called `name` (regardless of
// case), replacing any of that name. A DBEDIT naming it calls it before any
// routine of the same name.
void define_dbedit_function(std::string_view name, DbeditFunction function);

// Browses the current table in the rectangle top..bottom × left..right.
// `columns` is an array of expression texts (the leading non-empty ones count;
// not an array: every field). Each of `pictures`, `headings` and the separators
// is one text for all columns or an array with one element per column; an
// element that is not a non-empty text means none (a missing column separator
// is one blank). Headings and footings split into lines at ";". The user
// function is the DbeditFunction of that name, which answers a DbeditResult;
// failing one, the routine of that name (routines.h) receives {mode, column
// number} and answers a number, of which 0, 1 and 2 are a DbeditResult and any
// other answer goes on. With an empty name, Esc and Enter end the browse.
// Returns true when the user function ended the browse; false at once (nothing
// drawn, nobody called, the screen as it stands presented) when no table is in
// use or there is no column, and false when the user function closed the table.
bool DBEDIT(int top, int left, int bottom, int right, const Value& columns, std::string_view user_function,
            const Value& pictures = {}, const Value& headings = {}, const Value& heading_separators = {},
            const Value& column_separators = {}, const Value& footing_separators = {},
            const Value& footings = {}, std::source_location where = std::source_location::current());

}  // namespace rt
