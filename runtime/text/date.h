// Calendar dates: day arithmetic on Julian day numbers, the table file's
// YYYYMMDD text, the screen text in the current date format, and the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/core/value.h"

namespace rt {

struct CivilDate {
  int year = 0, month = 0, day = 0;
};

// The date of a valid year, month and day; the empty date otherwise.
Date make_date(int year, int month, int day);

// Year, month and day of a non-empty date (all 0 for the empty date).
CivilDate civil(Date d);

// `d` plus `days` days; the empty date stays empty.
Date add_days(Date d, int64_t days);

// The file's eight-character text: "YYYYMMDD", or eight blanks for the empty date.
std::string date_to_dbf(Date d);

// The date in a file's eight characters; blanks or anything invalid give the empty date.
Date date_from_dbf(std::string_view text);

// Four-digit years in the date format (SET CENTURY); off at start.
void SETCENTURY(bool on);
bool century();

// The date in the current format, "mm/dd/yyyy" (or "mm/dd/yy"); the empty date
// shows blanks with the two slashes.
std::string DTOC(Date d);

// Today, from the clock (the system clock unless a test installed another).
Date DATE();
using Clock = std::function<Date()>;
Clock set_clock(Clock clock);

}  // namespace rt
