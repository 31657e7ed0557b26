#pragma once
// The report range variables and the selection rule both report engines share.
//
// While the report dialog is open the ranges live in application-wide
// variables (cRepNam, cEject, cNumBeg/cNumEnd, dDayBeg/dDayEnd, cTimBeg/cTimEnd,
// cTypBeg/cTypEnd, cComBeg/cComEnd, cProBeg/cProEnd, cTabBeg/cTabEnd, nActual),
// so report layouts read them by name.
//
// A weighing is selected when it is not marked deleted and TICKET, the date
// and time written as "YYYYMMDDhh:mm:ss", CARTYPE, COMPANY, PRODUCT and SUBCON
// each lie between their begin and end values. Every comparison compares
// cp874 bytes, so the date-and-time range is one continuous span from the
// first day's start time to the last day's end time.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/workarea.h"

namespace report {

// A range variable: its name and, for texts, its width (0 for the dates).
struct RangeVar {
  const char* name;
  int width;
};
// cRepNam comes first, then cEject, then the begin/end pairs in dialog order.
const std::vector<RangeVar>& rangeVars();

// Creates the range variables with their defaults: the first report code of
// the open REPLIST (code order), "N", the ticket numbers 0000000000 to
// 9999999999, today to today, 00:00:00 to 24:00:00, and the first and last
// codes of the open CARTYPE, COMPANY, PRODUCT and SUBCON tables in code order
// (blank for a table without records, or one that is not open). nActual 0.
// The tables' record pointers are left on their first records.
void setRangeDefaults(xb::WorkAreas& ws);
// Releases them (the dialog closes).
void releaseRangeVars();

// The selection rule over raw records of the weighing table, with the ranges
// read from the variables when it is made.
class Selection {
 public:
  // `wdata`: the open weighing table, for the positions of its fields.
  explicit Selection(const xb::WorkArea& wdata);
  // The ranges only (the deletion mark is tested by deleted()).
  bool inRanges(std::string_view record) const;
  static bool deleted(std::string_view record) { return !record.empty() && record[0] == '*'; }
  bool operator()(std::string_view record) const { return !deleted(record) && inRanges(record); }

 private:
  struct Field {
    size_t offset = 0, len = 0;
    std::string beg, end;
  };
  std::vector<Field> fields_;  // TICKET, CARTYPE, COMPANY, PRODUCT, SUBCON
  size_t dateOff_ = 0, timeOff_ = 0;
  std::string spanBeg_, spanEnd_;  // "YYYYMMDDhh:mm:ss"
};

// The progress bar's value: records read x 100 / records in the table, set into
// nActual and handed to the installed observer (the dialog's progress bar).
void setProgress(uint64_t done, uint64_t total);
void setProgressObserver(std::function<void(int)> fn);

}  // namespace report
