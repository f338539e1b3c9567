// SET (settings.h): the numbered settings read and changed, each answering
// its value before the change.
#include "runtime/process/settings.h"

#include <cctype>
#include <string>

#include "runtime/process/runtime.h"
#include "runtime/table/workarea.h"

namespace rt {

namespace {

// Text is on when it reads "on" once its blanks are dropped, so " On " counts. NIL, numbers, dates
// and arrays give false, which switches the setting off.
bool is_on(const Value& v) {
  if (v.is_logical()) return v.logical();
  if (!v.is_text()) return false;
  std::string text;
  // The cast keeps bytes above 127 from reaching tolower as negative values, which is undefined.
  for (char c : v.text())
    if (c != ' ') text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text == "on";
}

}  // namespace

Value SET(int which, const Value& value) {
  switch (which) {
    case kSetDeleted: {
      bool previous = SET_DELETED();
      SET_DELETED(is_on(value));
      return previous;
    }
    case kSetScoreboard: {
      bool previous = runtime().process.scoreboard;
      runtime().process.scoreboard = is_on(value);
      return previous;
    }
    // An unknown number changes nothing and gives NIL.
    default:
      return {};
  }
}

bool scoreboard() { return runtime().process.scoreboard; }

}  // namespace rt
