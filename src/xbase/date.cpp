/*
 * Converts dates between Gregorian year/month/day, the Julian day numbers held in Date, and the
 * "YYYYMMDD" and "dd/mm/yyyy" texts, with 0 standing for the blank date. dateFromYmd checks and
 * encodes a date, and dateToYmd decodes it; every text conversion goes through these two. today()
 * caches the local date per thread and second.
 */
#include "xbase/date.h"

#include <cstdio>
#include <ctime>

namespace xb {

static bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

static int daysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && leap(y)) ? 29 : d[m - 1];
}

Date dateFromYmd(int y, int m, int d) {
  // Any impossible date gives the blank date: 2023-02-29 fails because daysIn gives 28.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysIn(y, m)) return Date{};
  // Gregorian calendar to Julian day number.
  int a = (14 - m) / 12;
  int yy = y + 4800 - a;
  int mm = m + 12 * a - 3;
  int32_t jd = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return Date{jd};
}

void dateToYmd(Date dt, int& y, int& m, int& d) {
  if (dt.blank()) { y = m = d = 0; return; }
  int32_t a = dt.jd + 32044;
  // The inverse of dateFromYmd: b counts centuries, dd the years within one, mm the months from
  // March.
  int32_t b = (4 * a + 3) / 146097;
  int32_t c = a - 146097 * b / 4;
  int32_t dd = (4 * c + 3) / 1461;
  int32_t e = c - 1461 * dd / 4;
  int32_t mm = (5 * e + 2) / 153;
  d = e - (153 * mm + 2) / 5 + 1;
  m = mm + 3 - 12 * (mm / 10);
  y = 100 * b + dd - 4800 + mm / 10;
}

int dayOfWeek(Date d) {
  if (d.blank()) return 0;
  return int((d.jd + 1) % 7) + 1;  // JD 0 was a Monday; +1 makes Sunday = 1
}

Date today() {
  // Every shared append stamps the header with the date: the local-time
  // conversion is done once per second, not once per record.
  thread_local std::time_t seen = -1;
  thread_local Date day;
  std::time_t t = std::time(nullptr);
  if (t != seen) {
    std::tm tm{};
    localtime_r(&t, &tm);
    day = dateFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    seen = t;
  }
  return day;
}

std::string timeNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string dtos(Date d) {
  if (d.blank()) return std::string(8, ' ');
  int y, m, day;
  dateToYmd(d, y, m, day);
  // Digit by digit: index keys call this once per record.
  char buf[8];
  // The year's last four digits, zero-padded, are written right to left: year 987 gives "0987".
  for (int i = 3; i >= 0; --i, y /= 10) buf[i] = char('0' + y % 10);
  buf[4] = char('0' + m / 10);
  buf[5] = char('0' + m % 10);
  buf[6] = char('0' + day / 10);
  buf[7] = char('0' + day % 10);
  return std::string(buf, 8);
}

static bool digitsAt(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    // A blank counts as a non-digit, so blank text makes stod return the blank date.
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

Date stod(std::string_view s) {
  int y, m, d;
  // Only the first eight characters are read, so longer text is accepted.
  if (s.size() < 8 || !digitsAt(s, 0, 4, y) || !digitsAt(s, 4, 2, m) || !digitsAt(s, 6, 2, d))
    return Date{};
  return dateFromYmd(y, m, d);
}

std::string dtoc(Date d) {
  if (d.blank()) return "  /  /    ";
  int y, m, day;
  dateToYmd(d, y, m, day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, m, y);
  return buf;
}

Date ctod(std::string_view s) {
  // Split on '/', allowing blanks around the numbers.
  int parts[3] = {0, 0, 0};
  int lens[3] = {0, 0, 0};
  int idx = 0;
  for (char c : s) {
    if (c == '/') {
      // A third slash fails before parts[idx] could index past the array.
      if (++idx > 2) return Date{};
    } else if (c >= '0' && c <= '9') {
      parts[idx] = parts[idx] * 10 + (c - '0');
      // More than four digits fails, which also keeps each part within int.
      if (++lens[idx] > 4) return Date{};
    } else if (c != ' ') {
      return Date{};
    }
  }
  if (idx != 2 || lens[0] == 0 || lens[1] == 0 || lens[2] == 0) return Date{};
  int y = parts[2];
  // "05/03/69" gives 2069 and "05/03/70" gives 1970; a three- or four-digit year stays as written.
  if (lens[2] <= 2) y += (y < 70) ? 2000 : 1900;
  return dateFromYmd(y, parts[1], parts[0]);
}

}  // namespace xb
