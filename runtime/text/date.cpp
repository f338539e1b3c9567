// Calendar dates (date.h): Julian day arithmetic, the table's YYYYMMDD text,
// the screen text in the current format, and the clock.
#include "runtime/text/date.h"

#include <ctime>

#include "runtime/text/text_state.h"

namespace rt {

namespace {

// Days from civil, proleptic Gregorian; Julian day number of the date.
int64_t julian_from_civil(int64_t y, int64_t m, int64_t d) {
  // Counting the year from March (mm 0 is March, 11 is February) puts the leap day last. For
  // 2000-01-01, a is 1, yy 6799 and mm 10, which gives 2451545.
  int64_t a = (14 - m) / 12;
  int64_t yy = y + 4800 - a;
  int64_t mm = m + 12 * a - 3;
  return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

Clock& clock_slot() { return text_state().clock; }

std::string two(int n) { return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

Date make_date(int year, int month, int day) {
  // The month is checked before days_in_month uses it as an index; reordering these tests would
  // read outside kDays.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
    return {};
  return {static_cast<int32_t>(julian_from_civil(year, month, day))};
}

CivilDate civil(Date d) {
  if (d.empty()) return {};
  // Undoes julian_from_civil by peeling off centuries (b), years (dd) and March-based months (m).
  // 2451545 gives b 67, dd 99, e 306 and m 10, so January 1, 2000.
  int64_t a = d.julian + 32044;
  int64_t b = (4 * a + 3) / 146097;
  int64_t c = a - 146097 * b / 4;
  int64_t dd = (4 * c + 3) / 1461;
  int64_t e = c - 1461 * dd / 4;
  int64_t m = (5 * e + 2) / 153;
  CivilDate out;
  out.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  // m of 10 or 11 is January or February, which belong to the next calendar year; m / 10 is then 1
  // and corrects both month and year.
  out.month = static_cast<int>(m + 3 - 12 * (m / 10));
  out.year = static_cast<int>(100 * b + dd - 4800 + m / 10);
  return out;
}

Date add_days(Date d, int64_t days) {
  if (d.empty()) return d;
  return {static_cast<int32_t>(d.julian + days)};
}

std::string date_to_dbf(Date d) {
  if (d.empty()) return std::string(8, ' ');
  CivilDate c = civil(d);
  // add_days does not limit its result, so a year can arrive here that four digits cannot hold.
  if (c.year < 0 || c.year > 9999) return std::string(8, ' ');
  return two(c.year / 100) + two(c.year % 100) + two(c.month) + two(c.day);
}

Date date_from_dbf(std::string_view text) {
  if (text.size() < 8) return {};
  int parts[8];
  for (int i = 0; i < 8; ++i) {
    char ch = text[static_cast<size_t>(i)];
    // A blank fails this test too, so the eight blanks of date_to_dbf read back as the empty date.
    if (ch < '0' || ch > '9') return {};
    parts[i] = ch - '0';
  }
  int year = parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
  return make_date(year, parts[4] * 10 + parts[5], parts[6] * 10 + parts[7]);
}

void SETCENTURY(bool on) { text_state().century = on; }
bool century() { return text_state().century; }

std::string DTOC(Date d) {
  if (d.empty()) return text_state().century ? "  /  /    " : "  /  /  ";
  CivilDate c = civil(d);
  std::string year = text_state().century ? two(c.year / 100) + two(c.year % 100) : two(c.year % 100);
  return two(c.month) + "/" + two(c.day) + "/" + year;
}

Date DATE() {
  // An empty Clock tests false, so set_clock({}) brings the system clock back.
  if (clock_slot()) return clock_slot()();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return make_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

Clock set_clock(Clock clock) {
  Clock previous = std::move(clock_slot());
  clock_slot() = std::move(clock);
  return previous;
}

}  // namespace rt
