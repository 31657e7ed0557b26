#include "xbase/systime.h"

#include <cerrno>
#include <ctime>

namespace xb {

int setSystemDate(int year, int month, int day) {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return errno;
  std::tm tm{};
  if (!::localtime_r(&now.tv_sec, &tm)) return EINVAL;
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;  // the new day may lie on the other side of a daylight-saving change
  const time_t then = std::mktime(&tm);
  if (then == time_t(-1) || tm.tm_mday != day || tm.tm_mon != month - 1) return EINVAL;
  const timespec set{then, now.tv_nsec};
  return ::clock_settime(CLOCK_REALTIME, &set) == 0 ? 0 : errno;
}

}  // namespace xb
