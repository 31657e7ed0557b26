#pragma once
// Dates as day numbers (Julian day number); 0 is the blank date.
#include <cstdint>
#include <string>
#include <string_view>

namespace xb {

struct Date {
  int32_t jd = 0;  // Julian day number; 0 = blank date
  bool blank() const { return jd == 0; }
  auto operator<=>(const Date&) const = default;
};

Date dateFromYmd(int y, int m, int d);          // blank when not a valid date
void dateToYmd(Date d, int& y, int& m, int& day);  // 0/0/0 for the blank date
int dayOfWeek(Date d);                           // 1 = Sunday .. 7 = Saturday (DOW)
Date today();                                    // local date
std::string timeNow();                           // local time of day, "HH:MM:SS"

std::string dtos(Date d);                  // "YYYYMMDD", 8 blanks when blank
Date stod(std::string_view s);             // from "YYYYMMDD"; blank when not a date
std::string dtoc(Date d);                  // "dd/mm/yyyy", "  /  /    " when blank
// "dd/mm/yyyy" or "dd/mm/yy"; a two-digit year is read as 1970..2069.
// Blank or invalid text gives the blank date.
Date ctod(std::string_view s);

}  // namespace xb
